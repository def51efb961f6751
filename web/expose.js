// The shared modules of a page as one read-only object on its window, `Pelmora`, to be
// reached from the browser's console and by the end-to-end tests. No code of the program
// reads it.
function expose(mods) {
  globalThis.Pelmora = Object.freeze(Object.assign({}, mods));
}

export { expose };
