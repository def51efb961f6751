// A text field with a length limit that says so: a key typed past the limit is not taken,
// and a text pasted or dropped past it is cut before the word the limit would split. Either
// way the user is told, instead of the browser's silent cut in mid-word.
import Base from "./base.js";
import Core from "./core.js";

function full(max) { return "נכנסים כאן עד " + max + " תווים."; }
function cutSaid(max) { return "נכנסים כאן עד " + max + " תווים, ולכן הטקסט נחתך בסוף המילה האחרונה שנכנסה."; }

// Watches `el` (an input or a textarea) for `max` units; runs before the field's own input
// listeners that are added after it, so they see the kept text.
function limitField(el, max) {
  el.removeAttribute("maxlength");
  el.addEventListener("input", function (e) {
    var v = el.value;
    if (v.length <= max) return;
    // One key (one character) typed at the caret; a longer insertion is a text put in.
    var typed = e.inputType === "insertText" && typeof e.data === "string" && Core.chars(e.data) === 1 &&
      el.selectionStart === el.selectionEnd && el.selectionStart >= e.data.length &&
      v.slice(el.selectionStart - e.data.length, el.selectionStart) === e.data;
    if (typed && v.length - e.data.length <= max) {
      // Typing at the limit: the key is not taken, the caret stays where it was.
      var at = el.selectionStart - e.data.length;
      el.value = v.slice(0, at) + v.slice(el.selectionStart);
      el.setSelectionRange(at, at);
      Base.toast(full(max));
      return;
    }
    el.value = Core.cutWord(v, max);
    Base.toast(cutSaid(max));
  });
}

export { limitField, full, cutSaid };
