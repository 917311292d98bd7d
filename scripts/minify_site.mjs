// Minifies the site's scripts (scripts/web.sh build runs it).
//
//   node scripts/minify_site.mjs runtime IN OUT   the program's runtime script
//   node scripts/minify_site.mjs page IN OUT      one of the page's scripts
//   node scripts/minify_site.mjs style IN OUT     the page's style sheet
//
// The compiler's runtime script (series_reasoning.js) is already free of
// spaces, but every name in it is spelled out and sits in the page's global
// scope. It is wrapped here in a function that receives the page's `Module`
// object, so that every name inside becomes local and can be shortened and
// unused code dropped; the page reaches the program only through
// `window.Module` (its methods, its exports and its file system), which stays
// as it was. The page's own scripts each keep their names inside one
// function already and are only shortened.
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "..", "web", "package.json"));
const { minify } = require("terser");

const OPTIONS = {
  ecma: 2017,
  compress: { passes: 2 },
  mangle: true,
  format: { comments: false },
};

async function run(source) {
  const result = await minify(source, OPTIONS);
  if (!result.code) throw new Error("the minifier returned nothing");
  return result.code;
}

export function minifyRuntime(source) {
  // `var Module = typeof Module != "undefined" ? Module : {}` at the top of
  // the output finds the parameter, which is the page's object.
  return run(`(function (Module) {\n${source}\n})(window.Module || (window.Module = {}));\n`);
}

export function minifyPage(source) {
  return run(source);
}

// The style sheet without its comments and without the white space that
// means nothing: runs of it become one space, and none is kept next to
// "{", "}", ";", "," or after ":". Quoted strings stay exactly as written.
export function minifyStyle(source) {
  let out = "";
  let i = 0;
  const n = source.length;
  while (i < n) {
    const c = source[i];
    if (c === '"' || c === "'") {
      let j = i + 1;
      while (j < n && source[j] !== c) j += source[j] === "\\" ? 2 : 1;
      out += source.slice(i, j + 1);
      i = j + 1;
    } else if (c === "/" && source[i + 1] === "*") {
      const end = source.indexOf("*/", i + 2);
      i = end < 0 ? n : end + 2;
    } else if (/\s/.test(c)) {
      while (i < n && /\s/.test(source[i])) i++;
      const last = out[out.length - 1];
      if (out !== "" && !"{};,:".includes(last) && !"{};,".includes(source[i] ?? "")) out += " ";
    } else {
      if ("{};,".includes(c) && out.endsWith(" ")) out = out.slice(0, -1);
      out += c;
      i++;
    }
  }
  return out.replace(/;}/g, "}").trim() + "\n";
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [kind, input, output] = process.argv.slice(2);
  const minifier = { runtime: minifyRuntime, page: minifyPage, style: minifyStyle }[kind];
  if (!minifier || !input || !output) {
    console.error("usage: node scripts/minify_site.mjs runtime|page|style IN OUT");
    process.exit(2);
  }
  fs.writeFileSync(output, await minifier(fs.readFileSync(input, "utf8")));
}
