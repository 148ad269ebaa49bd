// The service's stand-in for an end-to-end test, under the service's real host name (from
// settings.json) inside the run's private network:
//   import { startService } from './lib/service.mjs';
//   const service = await startService({ keys: { 'demo-key': {...} } });
//   ... the real program talks to it as to the real service ...
//   await service.requests(); await service.addSwitch({ kind: 'status', status: 503 });
//   await service.stop();
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServiceStandIn } from '../../service/client.mjs';
import { PRIVATE_NETWORK, mapNames, trustedServerCert } from './test-network.mjs';

const SOURCE = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const settings = JSON.parse(readFileSync(join(SOURCE, 'settings.json'), 'utf8'));

export const SERVICE_BASE_URL = settings.service_base_url;
export const SERVICE_HOST = new URL(SERVICE_BASE_URL).hostname;
// Why a test that needs the stand-in cannot run here, or false; for `test(name, { skip })`.
export const SERVICE_UNAVAILABLE = !PRIVATE_NETWORK
  && 'needs the private network of run-e2e.sh (run the end-to-end tests as root)';

// Starts the stand-in with `fixture` (an object, or the path of a fixture file), reachable
// at SERVICE_BASE_URL. `dir` is where its files go (default: the run's work folder).
export async function startService(fixture, { dir = process.env.VELTOR_E2E_WORK } = {}) {
  const url = new URL(SERVICE_BASE_URL);
  await mapNames({ [SERVICE_HOST]: '127.0.0.1' }, { dir });
  const cert = await trustedServerCert([SERVICE_HOST], 'service', { dir });
  const service = await startServiceStandIn({
    fixture,
    dir: join(dir, 'service'),
    cert: cert.certFile,
    key: cert.keyFile,
    port: Number(url.port || 443),
  });
  return { ...service, baseUrl: SERVICE_BASE_URL };
}
