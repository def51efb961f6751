// Field tools of the content pane: the "➕ שדה" button beside each text with its menu of the
// list's columns, the size, weight and alignment of each line, and the barcode section.
// The editor hands in how to read the current design, change a member and read the list.
"use strict";

import * as Barcode from "./barcode.js";
import * as Fields from "./fields.js";
import { ALIGNS, BC_POS, STEPS } from "./template.js";

const ALIGN_ORDER = ["", "start", "center", "end"];
const ALIGN_SIGN = { "": "⇔", start: "⇥", center: "↔", end: "⇤" };

function esc(s) {
  return String(s).replace(/[&<>"']/g, (c) => "&#" + c.charCodeAt(0) + ";");
}

// ed: {design(): the current design or null, set(member, value), columns(d): the list's
// columns for fields (Fields.columns), note(d): what the pane says about the barcode}.
export function fieldTools(ed) {
  const $ = (id) => document.getElementById(id);
  const menu = $("fMenu");
  const caret = { at: 0 }; // where the caret stood last in the further lines
  let target = null;

  $("bKind").innerHTML = Object.keys(Barcode.KINDS).map((k) =>
    '<option value="' + esc(k) + '">' + esc(Barcode.KINDS[k].name) + "</option>").join("");
  $("bPos").innerHTML = Object.keys(BC_POS).map((k) => '<option value="' + esc(k) + '">' + esc(BC_POS[k]) + "</option>").join("");

  for (const box of document.querySelectorAll(".ftools")) {
    let html = "";
    if (box.dataset.line) {
      html += '<button type="button" data-do="smaller" title="טקסט קטן יותר" aria-label="טקסט קטן יותר">A−</button>' +
        '<button type="button" data-do="larger" title="טקסט גדול יותר" aria-label="טקסט גדול יותר">A+</button>' +
        '<button type="button" data-do="bold" title="מודגש" aria-label="מודגש"><b>B</b></button>' +
        '<button type="button" data-do="align" title="יישור" aria-label="יישור">⇔</button>';
    }
    if (box.dataset.for) html += '<button type="button" class="fadd" data-do="field" hidden>➕ שדה</button>';
    box.innerHTML = html;
  }

  const lines = $("fLines");
  const keep = () => (caret.at = lineAt(lines.value, lines.selectionStart || 0));
  for (const ev of ["keyup", "click", "select", "input", "focus"]) lines.addEventListener(ev, () => {
    keep();
    sync();
  });

  function lineAt(s, pos) {
    let n = 0;
    for (let i = 0; i < pos && i < s.length; i++) if (s.charCodeAt(i) === 10) n++;
    return n;
  }

  // The style of one line of the design (for the further lines: the line of the caret).
  function styleOf(d, line) {
    const st = d.styles;
    if (!st) return null;
    return line === "lines" ? st.lines[caret.at] || null : st[line];
  }
  function withStyle(d, line, change) {
    const st = d.styles ? JSON.parse(JSON.stringify(d.styles)) : { title: null, sub: null, phone: null, extra: null, lines: [] };
    const cur = Object.assign({ step: 0, bold: null, align: "" }, line === "lines" ? st.lines[caret.at] : st[line]);
    change(cur, d, line);
    if (line === "lines") {
      while (st.lines.length < caret.at) st.lines.push(null);
      st.lines[caret.at] = cur;
    } else st[line] = cur;
    ed.set("styles", st);
  }
  // Bold or regular: a line the layout shows bold becomes regular first.
  const BOLD_LINES = { title: 1, sub: 1, phone: 1, extra: 1 };
  const ACTIONS = {
    smaller: (s) => (s.step = Math.max(STEPS.min, s.step - 1)),
    larger: (s) => (s.step = Math.min(STEPS.max, s.step + 1)),
    bold: (s, d, line) => {
      const layoutBold = !!BOLD_LINES[line];
      const now = s.bold === null ? layoutBold : s.bold;
      s.bold = !now === layoutBold ? null : !now;
    },
    align: (s) => (s.align = ALIGN_ORDER[(ALIGN_ORDER.indexOf(s.align) + 1) % ALIGN_ORDER.length]),
  };

  document.addEventListener("mousedown", (e) => {
    // A tool keeps the caret where it is in its text.
    if (e.target.closest && e.target.closest(".ftools button")) e.preventDefault();
    else if (!menu.hidden && !menu.contains(e.target)) closeMenu();
  });
  document.addEventListener("click", (e) => {
    const b = e.target.closest && e.target.closest(".ftools button[data-do]");
    if (!b) return;
    const box = b.closest(".ftools"), d = ed.design();
    if (!d) return;
    const what = b.dataset.do;
    if (what === "field") return openMenu(box, b, d);
    withStyle(d, box.dataset.line, ACTIONS[what]);
    sync();
  });

  function openMenu(box, button, d) {
    const cols = ed.columns(d), items = Fields.menu(cols);
    target = $(box.dataset.for);
    menu.innerHTML = items.map((m) => '<button type="button" role="menuitem" data-field="' + esc(m.field) + '">' +
      esc(m.label) + "</button>").join("");
    const r = button.getBoundingClientRect();
    menu.style.top = Math.round(r.bottom + 4) + "px";
    menu.style.left = Math.round(Math.max(8, r.left)) + "px";
    menu.hidden = false;
    const first = menu.querySelector("button");
    if (first) first.focus();
  }
  function closeMenu() {
    menu.hidden = true;
    menu.innerHTML = "";
  }
  menu.addEventListener("click", (e) => {
    const b = e.target.closest("button[data-field]");
    if (!b || !target) return;
    insert(target, b.dataset.field);
    closeMenu();
  });
  menu.addEventListener("keydown", (e) => {
    if (e.key === "Escape") {
      closeMenu();
      if (target) target.focus();
    }
  });

  // The field goes where the caret is (over a selection), as if typed there.
  function insert(el, field) {
    const v = el.value, a = el.selectionStart == null ? v.length : el.selectionStart;
    const b = el.selectionEnd == null ? a : el.selectionEnd, max = el.maxLength > 0 ? el.maxLength : Infinity;
    if (v.length - (b - a) + field.length > max) return;
    el.value = v.slice(0, a) + field + v.slice(b);
    el.focus();
    el.setSelectionRange(a + field.length, a + field.length);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  }

  $("bKind").addEventListener("change", (e) => ed.set("bcKind", e.target.value));
  $("bPos").addEventListener("change", (e) => ed.set("bcPos", e.target.value));
  $("bText").addEventListener("input", (e) => ed.set("bc", e.target.value));
  $("bHeight").addEventListener("change", (e) => ed.set("bcHeight", Number(e.target.value)));

  // The tools as the current design has them.
  function sync() {
    const d = ed.design();
    if (!d) return;
    const cols = ed.columns(d), fields = d.useList && cols.count > 0;
    for (const box of document.querySelectorAll(".ftools")) {
      const add = box.querySelector(".fadd");
      if (add) add.hidden = !fields;
      const line = box.dataset.line;
      if (!line) continue;
      const st = styleOf(d, line) || { step: 0, bold: null, align: "" };
      const scope = line === "lines" ? " (שורה " + (caret.at + 1) + ")" : "";
      const bs = box.querySelectorAll("button[data-do]");
      for (const b of bs) {
        const what = b.dataset.do;
        if (what === "smaller") b.classList.toggle("on", st.step < 0);
        if (what === "larger") b.classList.toggle("on", st.step > 0);
        if (what === "smaller" || what === "larger") b.title = (what === "smaller" ? "טקסט קטן יותר" : "טקסט גדול יותר") + scope;
        if (what === "bold") b.classList.toggle("on", st.bold === null ? !!BOLD_LINES[line] : st.bold);
        if (what === "align") {
          b.textContent = ALIGN_SIGN[st.align];
          b.title = "יישור: " + ALIGNS[st.align] + scope;
          b.classList.toggle("on", st.align !== "");
        }
      }
    }
    if (document.activeElement !== $("bKind")) $("bKind").value = d.bcKind;
    $("bPos").value = d.bcPos;
    if (document.activeElement !== $("bText") && $("bText").value !== d.bc) $("bText").value = d.bc;
    $("bHeight").value = d.bcHeight;
    const disabled = d.bcKind === "none";
    $("bText").disabled = disabled;
    $("bPos").disabled = disabled;
    $("bHeight").disabled = disabled;
    const n = ed.note(d);
    $("bNote").textContent = n.text;
    $("bNote").classList.toggle("warn", n.warn);
  }

  return { sync: sync };
}
