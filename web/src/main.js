import { createApp } from 'vue'
import { createWebHistory } from 'vue-router'
import App from './app.vue'
import { createAppRouter } from './router/index.js'
import { provideRuntimeConfig, readRuntimeConfig } from './composables/useRuntimeConfig.js'
import { sharedState } from './composables/useSharedState.js'
import { installDragRegion } from './framework/index.js'
import './styles/global.css'

const config = readRuntimeConfig()
const app = createApp(App)
provideRuntimeConfig(app, config)
app.use(sharedState)
app.use(createAppRouter(createWebHistory(config.app.baseURL)))
// The title bar's drag region moves the window; once for the whole document.
installDragRegion(document)
app.mount('#root')
