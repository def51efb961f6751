// The editor window: its parts in the order the window starts them, then the start.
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
