// Mounts the component gallery into an element of a page that already carries the theme.
import { createApp } from 'vue'
import Gallery from './gallery.vue'

export function mount(element) {
  return createApp(Gallery).mount(element)
}
