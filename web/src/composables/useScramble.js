import { watch } from 'vue'

// The 32 letters from а to я without ё, then four signs.
export const SCRAMBLE_ALPHABET = 'абвгдежзийклмнопрстуфхцчшщъыьэюя#*$@'
export const SCRAMBLE_LENGTH = 7
const SCRAMBLE_PERIOD_MS = 100

// The word shown while the search has no name to show yet: drawn once with the page, then
// one character a tick at a cursor that carries over from one search to the next.
export function useScramble(state, { timers, random = Math.random }) {
  const draw = () => SCRAMBLE_ALPHABET[Math.floor(random() * SCRAMBLE_ALPHABET.length)]
  state.scramble = Array.from({ length: SCRAMBLE_LENGTH }, draw).join('')
  let cursor = 0
  let timer = null

  function tick() {
    const word = [...state.scramble]
    word[cursor] = draw()
    state.scramble = word.join('')
    cursor = (cursor + 1) % SCRAMBLE_LENGTH
  }

  watch(
    [() => state.configName, () => state.searching],
    ([name, searching]) => {
      if (name) {
        timers.clear(timer)
        timer = null
      } else if (searching && !timer) {
        timer = timers.every(SCRAMBLE_PERIOD_MS, tick)
      }
    },
    { flush: 'sync' },
  )
}
