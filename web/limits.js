// Limits: the bounds of a document and of a merge list that every part holding them shares:
// the page, the list worker and the tests read them from here.

// Length of a logo's address (a data URL).
var LOGO_MAX = 1500000;
// Characters a merge list leaves out.
var LIST_BAD = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u200E\u200F\u202A-\u202E]/g;
// A list keeps up to MAX_ROWS rows (one more when its first row holds the column names) and
// LIST_MAX units; what passes either limit goes as whole rows at the end, never a part of one.
var LIST_MAX = 4000000;
var MAX_ROWS = 50000;
// Labels of one print run at most, whatever the list's rows times the copies of each.
var MAX_LABELS = 100000;
var MAX_EACH = 500;
// Designs a document keeps.
var MAX_DESIGNS = 80;
// A merge list's file: the most read of it (the start of a text file, one part of a
// workbook), what all the parts of a workbook may inflate to together, the largest workbook
// read, and the most parts a workbook's directory may name.
var LIST_PART_MAX = 64 * 1024 * 1024;
var LIST_INFLATE_MAX = 160 * 1024 * 1024;
var LIST_FILE_MAX = 256 * 1024 * 1024;
var LIST_ENTRIES_MAX = 10000;
export { LOGO_MAX, LIST_BAD, LIST_BAD as LIST_DROPPED, LIST_MAX, MAX_ROWS, MAX_LABELS, MAX_EACH, MAX_DESIGNS,
  LIST_PART_MAX, LIST_INFLATE_MAX, LIST_FILE_MAX, LIST_ENTRIES_MAX };
