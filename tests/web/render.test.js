// Label markup, the label and page style sheets, the single label and the credit line.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { loadCore } = require("./load.js");
const { PAGES, bundle } = require("../../tools/bundle.js");

const ROOT = path.resolve(__dirname, "../..");

const Core = loadCore();
const PNG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

const card = (o) => Core.design(Object.assign({ sheet: "bc10", title: "T", sub: "S", lines: "L", phone: "P", extra: "E", icon: "★" }, o));
const html = (o, row) => { const d = card(o); return Core.labelHTML(d, row === undefined ? null : row, Core.geom(d)); };
const sizeOf = (markup, tag) => (markup.match(new RegExp(`<${tag} style="font-size:([0-9.]+pt)"`)) || [])[1];

test("each theme, layout and font the panel offers reaches the label, each under a name the panel shows", () => {
  // [table, the design member it sets, what the label's markup then carries]
  const cases = [
    [Core.THEMES, "theme", (t) => `--m:${t.m};--a:${t.a};--bg:${t.bg};--ink:${t.ink}`],
    [Core.LAYOUTS, "layout", (_, key) => `class="lb L-${key} `],
    [Core.FONTS, "font", (f) => `font-family:${f}"`],
  ];
  for (const [table, member, mark] of cases) {
    const keys = Object.keys(table);
    assert.ok(keys.length >= 3, member);
    const seen = new Set();
    for (const key of keys) {
      const markup = html({ [member]: key });
      assert.ok(markup.includes(mark(table[key], key)), `${member} ${key}: ${markup.slice(0, 300)}`);
      seen.add(markup);
    }
    assert.equal(seen.size, keys.length, `${member}: every choice looks different`);
  }
  // The panel's captions: a theme and a layout by name, in Hebrew, none twice.
  for (const [table, caption] of [[Core.THEMES, (t) => t.name], [Core.LAYOUTS, (l) => l]]) {
    const names = Object.values(table).map(caption);
    assert.equal(new Set(names).size, names.length);
    for (const n of names) assert.match(n, /[\u0590-\u05ff]/);
  }
  // Documents saved by earlier versions name these choices: each still opens as it was saved.
  const saved = {
    theme: ["navy", "royal", "green", "red", "choco", "mint", "black", "gold"],
    layout: ["side", "top", "center", "band", "frame"],
    font: ["modern", "classic", "bold"],
  };
  for (const [member, keys] of Object.entries(saved)) {
    for (const key of keys) assert.equal(Core.design({ [member]: key })[member], key, `${member} ${key}`);
  }
  // Hebrew text needs a font that has it: each family ends in a generic one.
  for (const f of Object.values(Core.FONTS)) assert.match(f, /, (sans-serif|serif)$/);
});

test("each font opens with a carried face that answers every weight a label asks for", () => {
  // The files the program carries, by the name the host serves them under.
  const carried = new Set(JSON.parse(fs.readFileSync(path.join(ROOT, "third_party", "npm.json"), "utf8")).files
    .map((f) => f.as).filter((n) => n.endsWith(".woff2")));
  const faces = [...Core.FONTCSS.matchAll(/@font-face\{([^}]*)\}/g)].map((m) => {
    const get = (k) => (new RegExp(`(?:^|;)${k}:([^;]*)`).exec(m[1]) || [])[1];
    return { family: get("font-family").replace(/'/g, ""), weight: get("font-weight").split(" ").map(Number),
      file: /url\(\/font\?f=([^)]+)\)/.exec(get("src"))[1], range: get("unicode-range") };
  });
  assert.ok(faces.length > 0);
  for (const f of faces) assert.ok(carried.has(f.file), `${f.file} is a carried file`);
  assert.equal(new Set(faces.map((f) => f.file)).size, faces.length, "each file once");
  // [font key, family, the file that answers the further lines (400), the second and contact
  // lines (700) and the title (800)]
  const cases = [
    ["modern", "Heebo", "heebo-400", "heebo-700", "heebo-800"],
    ["classic", "Frank Ruhl Libre", "frank-ruhl-libre-400", "frank-ruhl-libre-700", "frank-ruhl-libre-800"],
    ["bold", "Rubik", "rubik-700", "rubik-800", "rubik-900"],
  ];
  for (const [key, family, ...files] of cases) {
    assert.equal(Core.FONTS[key].split(",")[0].replace(/'/g, ""), family, key);
    [400, 700, 800].forEach((w, n) => {
      const answer = faces.filter((f) => f.family === family && f.weight[0] <= w && w <= (f.weight[1] || f.weight[0]));
      // One file for Hebrew, one for Latin letters, digits and punctuation.
      assert.deepEqual(answer.map((f) => f.file).sort(), [files[n] + "-hebrew.woff2", files[n] + "-latin.woff2"], `${key} ${w}`);
      assert.match(answer.find((f) => f.file.endsWith("-hebrew.woff2")).range, /U\+0590-05FF/);
      assert.match(answer.find((f) => f.file.endsWith("-latin.woff2")).range, /U\+0000-00FF/);
    });
  }
  // Spaces come from the Hebrew file, declared after the Latin one (a later face is tried
  // first), so that a Hebrew line is one run of one face and not a run per word.
  for (const [n, f] of faces.entries()) {
    if (!f.file.endsWith("-hebrew.woff2")) continue;
    assert.match(f.range, /(^|,)U\+0020(,|$)/, f.file);
    const latin = faces.findIndex((o) => o.file === f.file.replace("-hebrew", "-latin"));
    assert.ok(latin >= 0 && latin < n, `${f.file} after its Latin file`);
  }
  // Every page that sets labels has the faces with it.
  assert.ok(Core.pageCSS().startsWith(Core.FONTCSS));
});

test("scale: font sizes on a grid of 3/128 pt (a 32nd of a pixel), the logo box with one decimal", () => {
  // sheet, size, title, second line, further lines, contact, symbol, logo box
  const cases = [
    ["bc10", 100, "15pt", "9.4921875pt", "7.9921875pt", "8.5078125pt", "24pt", "28.9mm"],
    ["a65", 100, "5.9765625pt", "3.796875pt", "3.1875pt", "3.3984375pt", "9.5859375pt", "13.0mm"],
    ["a4", 100, "37.0546875pt", "23.4609375pt", "19.7578125pt", "21pt", "59.296875pt", "71.4mm"],
    ["bc10", 160, "24pt", "15.2109375pt", "12.796875pt", "13.59375pt", "38.390625pt", "28.9mm"],
    ["bc10", 60, "9pt", "5.6953125pt", "4.8046875pt", "5.109375pt", "14.390625pt", "28.9mm"],
    ["r24", 100, "7.0546875pt", "4.4765625pt", "3.7734375pt", "4.0078125pt", "11.296875pt", "13.6mm"],
  ];
  for (const [sheet, size, b, i, p, u, ics, lg] of cases) {
    const m = html({ sheet, size, icon: "★" });
    assert.deepEqual([sizeOf(m, "b"), sizeOf(m, "i"), sizeOf(m, "p"), sizeOf(m, "u")], [b, i, p, u], sheet);
    assert.match(m, new RegExp(`--lg:${lg.replace(".", "\\.")};--ics:${ics.replace(".", "\\.")};`), sheet);
  }
  // Any size lands on the grid, within half a step of what was asked, written exactly.
  for (const pt of [0, 0.01, 3.19, 5.99, 6, 15.2, 59.29, 123.456]) {
    const t = Core.textPt(pt), v = parseFloat(t);
    assert.match(t, /^\d+(\.\d{1,7})?pt$/, t);
    assert.ok(Number.isInteger((v * 128) / 3) && Math.abs(v - pt) <= 3 / 256, `${pt} -> ${t}`);
  }
});

test("the label's opening: classes and custom properties in order", () => {
  const m = html({ theme: "mint", layout: "top", border: "dash", font: "classic" });
  assert.ok(m.startsWith('<div class="lb L-top B-dash" style="--m:#0f8a7a;--a:#ffd166;--bg:#f2fffb;--ink:#0b3b35;' +
    "--mt:#0e7d6f;--at:#946800;--lg:28.9mm;--ics:24pt;font-family:" + Core.FONTS.classic + "\">"), m);
  const r = html({ sheet: "r24", layout: "band", border: "none" });
  assert.ok(r.startsWith('<div class="lb L-band rd B-none" style="'), r);
  assert.ok(html({ autoSize: true }).startsWith('<div class="lb L-side B-thin fit" style="'), "auto size marks the label");
  assert.ok(r.includes('"><span class="bd"></span><span class="ic">'), "band strip first");
});

test("whole markup of a business card", () => {
  assert.equal(html({}),
    '<div class="lb L-side B-thin" style="--m:#0b1d49;--a:#c8922e;--bg:#ffffff;--ink:#14203d;--at:#966e23;--lg:28.9mm;' +
    "--ics:24pt;font-family:Heebo, 'Segoe UI', Arial, sans-serif\"><span class=\"ic\">★</span><div class=\"tx\">" +
    '<b style="font-size:15pt">T</b><i style="font-size:9.4921875pt">S</i><p style="font-size:7.9921875pt">L</p>' +
    '<u style="font-size:8.5078125pt">☎ <bdi dir="ltr">P</bdi> · E</u></div></div>');
});

test("the picture: logo before symbol, escaped", () => {
  const m = html({ logo: PNG });
  assert.ok(m.includes(`<img class="lg" src="${PNG}" alt="">`));
  assert.ok(!m.includes('class="ic"'));
  const q = html({ logo: 'data:image/png;base64,"onerror="alert(1)' });
  assert.ok(q.includes('src="data:image/png;base64,&quot;onerror=&quot;alert(1)"'), q);
  assert.ok(html({ icon: "<i>" }).includes('<span class="ic">&lt;i&gt;</span>'));
  const none = html({ icon: "" });
  assert.ok(none.includes(`font-family:${Core.FONTS.modern}"><div class="tx">`));
});

test("texts: only the non-empty ones, escaped, line feeds as breaks", () => {
  const m = html({ title: "<b>", sub: "", lines: "a\nb & c", phone: "", extra: "" });
  assert.ok(m.includes('<div class="tx"><b style="font-size:15pt">&lt;b&gt;</b><p style="font-size:7.9921875pt">a<br>b &amp; c</p></div></div>'), m);
  assert.ok(html({ title: "", sub: "", lines: "", phone: "", extra: "" }).endsWith('<div class="tx"></div></div>'));
});

test("contact line", () => {
  const u = (phone, extra) => (html({ phone, extra }).match(/<u [^>]*>(.*?)<\/u>/) || [])[1];
  const ltr = (t) => `<bdi dir="ltr">${t}</bdi>`;
  assert.equal(u("050", ""), "☎ " + ltr("050"));
  assert.equal(u("", "site.example"), ltr("site.example"));
  assert.equal(u("050", "a&b"), "☎ " + ltr("050") + " · a&amp;b");
  assert.equal(u("נייד 050-1234567", ""), "☎ נייד " + ltr("050-1234567"));
  assert.equal(u("", ""), undefined);
});

test("merge-list rows replace the design's texts", () => {
  const texts = (row) => {
    const m = html({}, row);
    return ["b", "i", "p"].map((t) => (m.match(new RegExp(`<${t} [^>]*>(.*?)</${t}>`)) || [])[1]);
  };
  // row, title, second line, further lines
  const cases = [
    [null, "T", "S", "L"],
    [["one"], "one", "S", "L"],
    [["", "two"], undefined, "two", "L"],
    [["a", ""], "a", undefined, "L"],
    [["a", "b", "c", "d"], "a", "b", "c<br>d"],
    [["a", "b", "<c>"], "a", "b", "&lt;c&gt;"],
  ];
  for (const [row, b, i, p] of cases) assert.deepEqual(texts(row), [b, i, p], JSON.stringify(row));
  assert.ok(html({}, ["x"]).includes('☎ <bdi dir="ltr">P</bdi> · E'), "phone and extra stay the design's");
});

test("phone numbers, web and e-mail addresses are left-to-right islands", () => {
  const ltr = (t) => `<bdi dir="ltr">${t}</bdi>`;
  const title = (t) => (html({ title: t }).match(/<b [^>]*>(.*?)<\/b>/) || [])[1];
  // text, markup of the title
  const cases = [
    ["נייד +972-54-987-6543", "נייד " + ltr("+972-54-987-6543")],
    ["משרד (03) 555-1234", "משרד " + ltr("(03) 555-1234")],
    ["טל׳ 050-1234567.", "טל׳ " + ltr("050-1234567") + "."],
    ["+972 54 987 6543", ltr("+972 54 987 6543")],
    ["www.dana-flowers.co.il", ltr("www.dana-flowers.co.il")],
    ["באתר dana-flowers.co.il/shop, תודה", "באתר " + ltr("dana-flowers.co.il/shop") + ", תודה"],
    ["https://a.example/x?y=1&z=2", ltr("https://a.example/x?y=1&amp;z=2")],
    ["מייל: dana.levi+shop@mail.co.il", "מייל: " + ltr("dana.levi+shop@mail.co.il")],
    ["(נייד 050-1234567)", "(נייד " + ltr("050-1234567") + ")"],
    // Short numbers, words and weights stay in the line.
    ["רחוב הרב קוק 12, דירה 4", "רחוב הרב קוק 12, דירה 4"],
    ["משקל: 250 גרם", "משקל: 250 גרם"],
    ["1.5 ק״ג", "1.5 ק״ג"],
    ["<b>03-1234567</b>", "&lt;b&gt;" + ltr("03-1234567") + "&lt;/b&gt;"],
  ];
  for (const [t, want] of cases) assert.equal(title(t), want, t);
  const lines = html({ lines: "א 03-1234567\nב www.x.co.il" }).match(/<p [^>]*>(.*?)<\/p>/)[1];
  assert.equal(lines, "א " + ltr("03-1234567") + "<br>ב " + ltr("www.x.co.il"));
  assert.match(Core.LCSS, /\.lb bdi\{white-space:nowrap\}/, "an island never breaks inside");
});

test("every text colour of every theme reads at 4.5:1 or more on its background", () => {
  const lum = (h) => {
    const c = [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16) / 255)
      .map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
  };
  const ratio = (a, b) => (Math.max(lum(a), lum(b)) + 0.05) / (Math.min(lum(a), lum(b)) + 0.05);
  for (const [key, t] of Object.entries(Core.THEMES)) {
    // title and contact line, second line, further lines
    for (const [what, colour] of [["mt", t.mt], ["at", t.at], ["ink", t.ink]]) {
      assert.ok(ratio(colour, t.bg) >= 4.5, `${key} ${what} ${colour}: ${ratio(colour, t.bg).toFixed(2)}:1`);
    }
  }
  // The text rules use those colours, falling back to main and accent where they are the same.
  assert.match(Core.LCSS, /\.lb b\{color:var\(--mt,var\(--m\)\)/);
  assert.match(Core.LCSS, /\.lb i\{font-style:normal;color:var\(--at,var\(--a\)\)/);
  assert.match(Core.LCSS, /\.lb u\{text-decoration:none;color:var\(--mt,var\(--m\)\)/);
});

test("labelHTML: the first style attribute is the label's", () => {
  const m = html({ logo: PNG, layout: "band" });
  assert.ok(/^<div class="[^"]*" style="--m:/.test(m));
});

test("labelHTML never throws", () => {
  for (const [d, row, g] of [[null, null, null], ["x", "y", "z"], [{}, [1, null, {}], { w: "a" }], [[], {}, []]]) {
    assert.match(Core.labelHTML(d, row, g), /^<div class="lb /);
  }
});

test("lineHTML", () => {
  assert.equal(Core.lineHTML("a\n<b>\n"), "a<br>&lt;b&gt;<br>");
  assert.equal(Core.lineHTML(null), "");
});

// Rules of the label style sheet as selector -> declarations, in order.
function rules(css) {
  const out = [];
  for (const m of css.matchAll(/([^{}]+)\{([^{}]*)\}/g)) out.push([m[1].trim(), m[2]]);
  return out;
}

test("LCSS: rules and the order effects they rely on", () => {
  const r = rules(Core.LCSS);
  const at = (sel) => r.findIndex((x) => x[0] === sel);
  const decl = (sel) => r[at(sel)][1];
  for (const s of [".lb", ".lb .tx", ".lb b", ".lb i", ".lb p", ".lb u", ".lb .lg", ".lb .ic", ".L-top", ".L-top .tx",
    ".L-center", ".L-center .tx", ".L-center .lg", ".L-band", ".L-band .bd", ".L-frame", ".rd", ".rd .tx", ".rd .lg",
    ".B-thin", ".B-round", ".rd.B-round", ".B-double", ".B-dash"]) assert.ok(at(s) >= 0, s);
  assert.match(decl(".lb"), /position:absolute;background:var\(--bg\);color:var\(--ink\);display:flex;/);
  // Only what can draw beyond the box is clipped: overflowing labels, circles, the band's
  // strip on rounded squares.
  assert.doesNotMatch(decl(".lb") + decl(".B-round"), /overflow|clip/);
  assert.match(decl(".lb.ov"), /^overflow:hidden$/);
  assert.ok(at(".lb.ov") > at(".B-round"));
  assert.match(decl(".rd"), /overflow:hidden/);
  assert.match(decl(".L-band.B-round"), /clip-path:inset\(0 round 3mm\)/);
  assert.match(decl(".lb"), /align-items:center;gap:2\.6mm;padding:2\.4mm 3\.2mm;direction:rtl;text-align:right/);
  // Circular labels: spacing replaces band and frame, logo size replaces center's.
  assert.ok(at(".rd") > at(".L-band") && at(".rd") > at(".L-frame"));
  assert.match(decl(".rd"), /padding:3mm/);
  assert.ok(at(".rd .lg") > at(".L-center .lg"));
  assert.match(decl(".rd .lg"), /calc\(var\(--lg\)\*\.55\)/);
  assert.match(decl(".L-center .lg"), /calc\(var\(--lg\)\*\.7\)/);
  // Frame and double: the double rings win, the frame's spacing stays.
  assert.ok(at(".B-double") > at(".L-frame"));
  assert.match(decl(".B-double"), /^box-shadow:inset 0 0 0 \.4mm var\(--m\),inset 0 0 0 1mm var\(--bg\),inset 0 0 0 1\.3mm var\(--m\)$/);
  assert.doesNotMatch(decl(".B-double"), /padding/);
  assert.match(decl(".L-frame"), /box-shadow:inset 0 0 0 1\.2mm var\(--m\),inset 0 0 0 1\.6mm var\(--bg\),inset 0 0 0 2mm var\(--a\);padding:4mm 5mm/);
  assert.match(decl(".L-band"), /padding-right:7\.2mm/);
  assert.match(decl(".L-band .bd"), /position:absolute;top:0;bottom:0;right:0;width:4mm;background:linear-gradient\(var\(--m\),var\(--a\)\)/);
  assert.match(decl(".B-thin"), /outline:\.25mm solid var\(--a\);outline-offset:-\.25mm/);
  assert.match(decl(".B-round"), /border-radius:3mm;outline:\.35mm solid var\(--a\);outline-offset:-\.35mm/);
  assert.match(decl(".rd.B-round"), /border-radius:50%/);
  assert.match(decl(".B-dash"), /outline:\.35mm dashed var\(--a\);outline-offset:-1mm/);
  assert.ok(!/filter|text-shadow|drop-shadow|blur/.test(Core.LCSS));
});

test("pageCSS: A4 without margin, pages and cut marks, then LCSS", () => {
  const css = Core.pageCSS();
  assert.ok(css.endsWith(Core.LCSS));
  const r = rules(css.slice(0, css.length - Core.LCSS.length));
  const decl = (sel) => (r.find((x) => x[0] === sel) || [])[1];
  assert.equal(decl("@page"), "size:A4 portrait;margin:0");
  assert.match(decl("*,*::before,*::after"), /box-sizing:border-box/);
  assert.match(decl("body"), /margin:0;-webkit-print-color-adjust:exact;print-color-adjust:exact/);
  assert.match(decl(".pg"), /position:relative;width:210mm;height:297mm;background:#fff;overflow:hidden;break-after:page/);
  assert.match(decl(".cut"), /position:absolute;outline:\.15mm dashed #b9c4dc/);
  // A page's content laid out eight times as large and drawn at an eighth, from the
  // page's top-right corner, contained so that it adds no pages.
  assert.equal(decl(".pz"), "position:absolute;top:0;right:0;width:210mm;height:297mm;zoom:8;transform:scale(.125);" +
    "transform-origin:100% 0;contain:strict");
});

test("oneLabel: a box of the label's size with the label filling it", () => {
  const d = card({ sheet: "a65" });
  const m = Core.oneLabel(d);
  assert.ok(m.startsWith('<div style="position:relative;width:38.1mm;height:21.2mm"><div class="lb L-side B-thin" style="inset:0;--m:'), m);
  assert.ok(m.endsWith("</div></div></div>"));
  const listed = Core.oneLabel(card({ useList: true, list: "\n  \nרות, כיתה ב\nדן" }));
  assert.ok(listed.includes(">רות</b>") && listed.includes(">כיתה ב</i>"), listed);
  assert.ok(Core.oneLabel(card({ useList: true, list: "" })).includes(">T</b>"));
  assert.ok(Core.oneLabel(card({ useList: false, list: "x" })).includes(">T</b>"));
  const custom = Core.oneLabel(Core.design({ sheet: "custom", custom: { w: 50.25, h: 30 } }));
  assert.ok(custom.startsWith('<div style="position:relative;width:50.25mm;height:30mm">'));
});

test("the credit line names the product, the maker and the site's host", () => {
  assert.equal(Core.CREDIT, 'הופק בתוכנה החינמית "Pelmora" של Korvid · ' + Core.SITE_HOST);
  assert.equal(Core.SITE_HOST, "korvid.example");
});

test("each page's script can sit inside its page template", () => {
  for (const page of PAGES) {
    const js = bundle(page);
    assert.doesNotMatch(js, /__[A-Z]+__/, page + ": no placeholder the host would fill");
    assert.doesNotMatch(js, /<\/script/i, page);
    // One classic script whose names stay inside it.
    assert.match(js, /^"use strict";\n\(\(\) => \{\n[\s\S]*\n\}\)\(\);\n$/, page);
  }
});

test("the enlarged label shows the list row asked for", () => {
  const d = card({ useList: true, list: "first\nsecond\nthird" });
  // row asked for, title shown
  const cases = [[undefined, "first"], [0, "first"], [2, "third"], [1.5, "second"], [3, "first"], [-1, "first"]];
  for (const [at, want] of cases) assert.match(Core.oneLabel(d, at), new RegExp(`>${want}</b>`), String(at));
  assert.match(Core.oneLabel(card({ title: "own" }), 2), />own<\/b>/, "not in list mode: the design's own texts");
});
