// The editor window: its parts, then the start. The parts import each other (the panel
// saves through the session, the session redraws the panel), so the order in which they
// load is not the order listed here: what a part runs as it loads (handlers put on its
// elements) uses only edit.js and the shared modules, and the window starts once all
// are loaded.
import Base from "./base.js";
import Core from "./core.js";
import Fit from "./fit.js";
import "./edit.js";
import { start } from "./session.js";
import "./panel.js";
import "./listpane.js";
import "./preview.js";
import "./output.js";
import "./backups.js";
import { expose } from "./expose.js";

expose({ Base, Core, Fit });
start();
