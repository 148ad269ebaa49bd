import { inject, ref } from 'vue'

const sharedStateKey = Symbol('shared-state')

// Application-wide values that outlive a page: installed once on the application, so a page
// created anew finds what the one before it left.
export const sharedState = {
  install(app) {
    app.provide(sharedStateKey, new Map())
  },
}

// The value under `key`, created with `initial()` when absent.
export function useSharedState(key, initial) {
  const values = inject(sharedStateKey, null)
  if (!values) throw new Error('useSharedState() needs the shared-state plug-in')
  if (!values.has(key)) values.set(key, ref(initial()))
  return values.get(key)
}
