// Imported before the meshopt decoder: while it loads, WebAssembly is compiled
// on the page's own thread, so the decoder is ready within the script's task.
// A compile on a background thread leaves the page idle, and a headless
// browser on virtual time may take its picture before the page has drawn.
// The decoder's module is a few kilobytes, well under the browser's limit
// for compiling on the page's thread; a browser that refuses compiles as usual.
const browserInstantiate = typeof WebAssembly === 'object' ? WebAssembly.instantiate : null;

if (browserInstantiate) {
  WebAssembly.instantiate = function (source, imports) {
    try {
      if (source instanceof WebAssembly.Module) return Promise.resolve(new WebAssembly.Instance(source, imports));
      const module = new WebAssembly.Module(source);
      return Promise.resolve({ module, instance: new WebAssembly.Instance(module, imports) });
    } catch (e) {
      return browserInstantiate.call(WebAssembly, source, imports);
    }
  };
}

// Gives WebAssembly.instantiate back to the browser once the decoder is loaded.
export function restoreInstantiate() {
  if (browserInstantiate) WebAssembly.instantiate = browserInstantiate;
}
