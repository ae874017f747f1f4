// Put before the board's API built for the browser (board-core.js, em++
// --pre-js). Saved games are files in /records, kept in the browser's own
// storage (IndexedDB) between visits: read in before the first request, and
// written back by the page after each save (Module.quorvantaKeepRecords).
if (!Module["ENVIRONMENT_IS_PTHREAD"]) {
  Module["preRun"] = (Module["preRun"] || []).concat([function () {
    FS.mkdir("/records");
    FS.mount(IDBFS, {}, "/records");
    addRunDependency("records");
    FS.syncfs(true, function (error) {
      if (error) console.warn("The saved games could not be read from the browser's storage:", error);
      removeRunDependency("records");
    });
  }]);
  Module["quorvantaKeepRecords"] = function () {
    return new Promise(function (resolve) {
      FS.syncfs(false, function (error) { resolve(!error); });
    });
  };
}
