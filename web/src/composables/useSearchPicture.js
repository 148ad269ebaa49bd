import { ref, watch } from 'vue'

const PICTURES = {
  wait: ['wait1.gif', 'wait2.gif'],
  found: ['success1.gif', 'success2.gif'],
  failed: ['error1.gif', 'error2.gif'],
}

// Which row of the search view shows: the flash wins over found.
export function searchRow({ failedFlash, found }) {
  if (failedFlash) return 'failed'
  return found ? 'found' : 'wait'
}

// The search view's picture: drawn from its row's pair when first shown and again whenever
// the row changes, else kept.
export function useSearchPicture(row, random = Math.random) {
  const draw = (name) => `gif/${PICTURES[name][random() < 0.5 ? 0 : 1]}`
  const picture = ref(draw(row()))
  watch(row, (name) => { picture.value = draw(name) })
  return picture
}
