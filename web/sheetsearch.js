// Finding a label sheet by what is printed on its box: the maker (in Latin or Hebrew
// letters), the code, a measure ("63.5", "63.5×38.1") or the count on a page. Every word of
// the search must fit the sheet; a sheet whose code is a word of the search comes first.

// The main makers as Hebrew speakers write them.
export const MAKERS_HE = {
  avery: "אייברי",
  zweckform: "צווקפורם",
  herma: "הרמה",
  sigel: "זיגל",
  hama: "האמה",
  apli: "אפלי",
  geha: "גהה",
  rayfilm: "רייפילם",
  hisago: "היסאגו",
  decadry: "דקדרי",
  pearl: "פרל",
};

// Letters and digits only, in lower case: "L-7160" and "l7160" are the same code.
const bare = (s) => String(s).toLowerCase().replace(/[^\p{L}\p{N}.]+/gu, "");

// The words of a search. A size written "63.5x38.1" or "63.5×38.1" is two measures; a
// decimal comma is a point.
export function words(query) {
  return String(query == null ? "" : query)
    .replace(/(\d),(\d)/g, "$1.$2")
    .replace(/(\d)\s*[x×*]\s*(?=\d)/gi, "$1 ")
    .split(/[\s·,;/]+/)
    .map(bare)
    .filter(Boolean);
}

const isNumber = (word) => /^\d+(\.\d+)?$/.test(word);
const measured = (word, s) => isNumber(word) &&
  (Math.abs(s.w - Number(word)) < 0.005 || Math.abs(s.h - Number(word)) < 0.005 || s.per === Number(word));
const codeOf = (c) => bare(c.slice(c.indexOf(" ") + 1));

// What a sheet can be found by: { codes: ["Maker code", ...], name, w, h, per }. A number is
// a measure, the count on a page or a part of a code; other words are also found in the
// maker's name and the sheet's caption.
function fits(word, s) {
  if (measured(word, s)) return true;
  if (!isNumber(word) && bare(s.name).includes(word)) return true;
  return s.codes.some((c) => {
    const he = MAKERS_HE[bare(c.split(" ")[0])];
    return bare(c).includes(word) || (!!he && he.startsWith(word));
  });
}

// How well a found sheet answers: its code is a word of the search (2); every number of
// the search is one of its measures or its count (1); else 0.
function rank(ws, s) {
  if (s.codes.some((c) => ws.includes(codeOf(c)) || ws.includes(bare(c)))) return 2;
  const numbers = ws.filter(isNumber);
  return numbers.length && numbers.every((w) => measured(w, s)) ? 1 : 0;
}

// The sheets of `list` that every word of the query fits, best first (then in the order
// of the list). An empty search finds nothing.
export function search(query, list) {
  const ws = words(query);
  if (!ws.length) return [];
  return list.filter((s) => ws.every((w) => fits(w, s)))
    .map((s, i) => ({ s, i, r: rank(ws, s) }))
    .sort((a, b) => b.r - a.r || a.i - b.i)
    .map((x) => x.s);
}
