import { invoke } from './core.js'

// An element carrying this (empty) attribute moves the window: a left press on the element
// itself, not on its children, starts the move; a double click toggles maximising.
export const DRAG_REGION_ATTRIBUTE = 'data-veltor-drag-region'

export function installDragRegion(root = document) {
  const onMouseDown = (event) => {
    const target = event.target
    if (event.button !== 0 || !target || typeof target.hasAttribute !== 'function') return
    if (!target.hasAttribute(DRAG_REGION_ATTRIBUTE)) return
    event.preventDefault()
    const command = event.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging'
    invoke(`plugin:window|${command}`).catch(() => {})
  }
  root.addEventListener('mousedown', onMouseDown)
  return () => root.removeEventListener('mousedown', onMouseDown)
}
