// Every request the stand-in received, in order: kept in memory for the control interface and
// appended to a JSON-lines file when one is given.
import { appendFileSync } from 'node:fs';

export class RequestLog {
  #entries = [];
  #seq = 0;
  #file;

  constructor(file) {
    this.#file = file;
  }

  // `headers` as Node gives them: names in lower case, repeated ones joined.
  add({
    connection, method, path, headers, taken,
  }) {
    const entry = {
      seq: ++this.#seq, at: Date.now(), connection, method, path, headers, switch: taken,
    };
    this.#entries.push(entry);
    if (this.#file) appendFileSync(this.#file, `${JSON.stringify(entry)}\n`);
    return entry;
  }

  get entries() {
    return this.#entries;
  }

  clear() {
    this.#entries = [];
  }
}
