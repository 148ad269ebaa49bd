import { invoke } from './core.js'

// The application has one window.
const CURRENT_WINDOW = 'main'

export class LogicalSize {
  constructor(width, height) {
    this.width = width
    this.height = height
  }
}

export class AppWindow {
  constructor(label) {
    this.label = label
  }

  #call(command, args = {}) {
    return invoke(`plugin:window|${command}`, { label: this.label, ...args })
  }

  close() { return this.#call('close') }
  // Minimises instead where no tray icon could bring the window back.
  hide() { return this.#call('hide') }
  show() { return this.#call('show') }
  minimize() { return this.#call('minimize') }
  unminimize() { return this.#call('unminimize') }
  maximize() { return this.#call('maximize') }
  unmaximize() { return this.#call('unmaximize') }
  toggleMaximize() { return this.#call('toggle_maximize') }
  setFocus() { return this.#call('set_focus') }
  startDragging() { return this.#call('start_dragging') }
  setSize(size) { return this.#call('set_size', { value: { width: size.width, height: size.height } }) }
  innerSize() { return this.#call('inner_size') }
  outerSize() { return this.#call('outer_size') }
  innerPosition() { return this.#call('inner_position') }
  outerPosition() { return this.#call('outer_position') }
  isVisible() { return this.#call('is_visible') }
  isMinimized() { return this.#call('is_minimized') }
  isMaximized() { return this.#call('is_maximized') }
  isFocused() { return this.#call('is_focused') }
  scaleFactor() { return this.#call('scale_factor') }
  title() { return this.#call('title') }
  theme() { return this.#call('theme') }
}

export function getCurrentWindow() {
  return new AppWindow(CURRENT_WINDOW)
}
