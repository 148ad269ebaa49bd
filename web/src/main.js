import { createApp } from 'vue'
import { createWebHistory } from 'vue-router'
import App from './app.vue'
import { createAppRouter } from './router/index.js'
import { provideRuntimeConfig, readRuntimeConfig } from './composables/useRuntimeConfig.js'
import { sharedState } from './composables/useSharedState.js'
import './styles/global.css'

const config = readRuntimeConfig()
const app = createApp(App)
provideRuntimeConfig(app, config)
app.use(sharedState)
app.use(createAppRouter(createWebHistory(config.app.baseURL)))
app.mount('#root')
