// Hebrew wording that depends on a number or a date: a counted noun agrees with its count
// ("עיצוב אחד", "2 עיצובים", "מדבקה אחת"), and a moment reads as the user would say it
// ("היום 09:14", "אתמול 18:30", "31/12/2026 09:14").

// Each noun: its singular, its plural, and whether it is feminine.
export const NOUNS = {
  design: ["עיצוב", "עיצובים", false],
  label: ["מדבקה", "מדבקות", true],
  page: ["דף", "דפים", false],
  row: ["שורה", "שורות", true],
  sheet: ["גיליון", "גיליונות", false],
  copy: ["עותק", "עותקים", false],
  column: ["עמודה", "עמודות", true],
  character: ["תו", "תווים", false],
};

// A count with its noun: one is the noun followed by "one" in its gender, any other count
// is the number (with thousands separated) before the plural.
export function counted(n, noun) {
  const [one, many, feminine] = NOUNS[noun];
  if (n === 1) return one + (feminine ? " אחת" : " אחד");
  return Number(n).toLocaleString("en-US") + " " + many;
}

const two = (n) => String(n).padStart(2, "0");

// A moment (ms since 1970) in the computer's own time, against `now` (a Date or ms): today
// and yesterday by name, any other day as day/month/year; the time of day after it.
export function when(time, now) {
  const t = new Date(time), today = new Date(now == null ? Date.now() : now);
  const dayOf = (d) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
  const clock = two(t.getHours()) + ":" + two(t.getMinutes());
  const day = dayOf(t), base = dayOf(today);
  const yesterday = dayOf(new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1));
  if (day === base) return "היום " + clock;
  if (day === yesterday) return "אתמול " + clock;
  return two(t.getDate()) + "/" + two(t.getMonth() + 1) + "/" + t.getFullYear() + " " + clock;
}
