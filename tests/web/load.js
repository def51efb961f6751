// The page modules of web/ as Node loads them: ES modules, required directly (one
// instance each for the whole test file, as in a page), and page scripts bundled from
// them the way the build bundles a page's modules.
"use strict";
const path = require("path");
const esbuild = require("esbuild");

const WEB = path.join(__dirname, "..", "..", "web");

// The object a module of web/ exports by default (Core, Csv, ...).
function web(file) {
  return require(path.join(WEB, file)).default;
}
function loadCore() {
  return web("core.js");
}
function loadModule(file) {
  return web(file);
}

// One classic script of the given modules of web/, each of which, run, sets its default
// export as the global of the given name: { "core.js": "Core" } gives a script that
// defines Core. For running modules with stand-ins of the browser (a vm context) with
// their own state.
function options(modules) {
  const entry = Object.entries(modules)
    .map(([file, name], i) => `import m${i} from "./${file}";\nglobalThis.${name} = m${i};\n`).join("");
  return {
    stdin: { contents: entry, resolveDir: WEB, sourcefile: "test-entry.js" },
    bundle: true, format: "iife", charset: "utf8", banner: { js: '"use strict";' }, write: false, logLevel: "silent",
  };
}
function script(modules) {
  return esbuild.buildSync(options(modules)).outputFiles[0].text;
}
// The same with packages from npm replaced: { "../node_modules/qrcode-generator/dist/qrcode.js": "export default undefined;" }.
async function scriptWithout(modules, stubs) {
  const stub = {
    name: "stub",
    setup(b) {
      b.onResolve({ filter: /.*/ }, (a) => (a.path in stubs ? { path: a.path, namespace: "stub" } : undefined));
      b.onLoad({ filter: /.*/, namespace: "stub" }, (a) => ({ contents: stubs[a.path], loader: "js" }));
    },
  };
  return (await esbuild.build(Object.assign(options(modules), { plugins: [stub] }))).outputFiles[0].text;
}

// Values made in a vm context carry its prototypes; compare them as plain JSON.
function plain(v) {
  return JSON.parse(JSON.stringify(v));
}

module.exports = { WEB, web, loadCore, loadModule, script, scriptWithout, plain };
