// Hostile arguments against every method of the script interface in a window of class page
// (lib/sweep.js): the process survives and every call gives a result of its kind or an error.
// class: page
// include: sweep.js
// work-folder
// stdout: ^sweep page: 78 methods, \d+ calls, \d+ script errors$
// stdout: ^all checks passed$
sweep("page", workFolder);
done();
