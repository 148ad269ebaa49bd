// The build's settings that the interface itself reads; only these names reach the bundle.
export {
  service_base_url as serviceBaseUrl,
  channel_url as channelUrl,
  key_bot_url as keyBotUrl,
  channel_handle as channelHandle,
} from '../../settings.json'
