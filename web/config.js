// The values the host writes into the page it serves (a print job's data, the program's
// title), read from the page's one inline configuration script; the modules themselves
// carry none of them.
/* global CONFIG */
var Config = typeof CONFIG === "object" && CONFIG !== null ? CONFIG : {};

export default Config;
