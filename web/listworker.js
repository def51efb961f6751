// The list worker: reads the merge list files the editor sends it, with the readers and the
// limits they need (the reader serves its messages as it loads in a worker).
import "./listfile.js";
