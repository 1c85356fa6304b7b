// What the page does around the game (put in front of glimmerquest.js by the linker):
//  - fills /data, the folder of saved progress, from the browser's storage (IndexedDB) before
//    main() runs, and copies it back after every frame that changed it (Module.gqStore);
//  - copies it once more when the page is hidden or left;
//  - resumes the game's sound on the player's first touch, click or key (browsers start Web
//    Audio suspended and only a gesture may resume it);
//  - starts the page afresh when the browser gives back a WebGL context it took away (phones do
//    that to pages in the background; SDL cannot rebuild its textures), once progress is copied;
//  - turns the page's address (?platform=android&scene=1) into main()'s arguments;
//  - offers Module.gqProbe(), what the page shows as an object (see apps/web/WebProbe.hpp).

Module['arguments'] = Module['arguments'] || (function () {
  var args = [];
  if (typeof location === 'undefined' || !location.search) return args;
  location.search.slice(1).split('&').forEach(function (pair) {
    if (!pair) return;
    try {
      args.push(decodeURIComponent(pair.replace(/\+/g, ' ')));
    } catch (e) {
      args.push(pair);  // a broken %-escape: main() names the option it does not understand
    }
  });
  return args;
})();

Module['gqStore'] = {
  dir: '/data',
  kept: false,       // the folder was filled from (and so is copied to) the browser's storage
  copying: false,    // a copy to the browser's storage is under way
  again: false,      // the folder changed while it ran: copy once more after it
  copies: 0,         // copies finished (the browser test waits on this)
  failures: 0,
  lastCopyMs: 0,     // how long the last copy took, from the frame's end to IndexedDB's commit
  seen: {},          // file name -> "mtime:size" at the last look

  // After each frame: has any file changed? SQLite has committed whatever it wrote by the
  // end of a frame (the page runs no threads), so the copy always holds finished writes.
  afterFrame: function () {
    if (!this.kept) return;
    var changed = false;
    var now = {};
    var names;
    try {
      names = FS.readdir(this.dir);
    } catch (e) {
      return;
    }
    for (var i = 0; i < names.length; ++i) {
      var name = names[i];
      if (name === '.' || name === '..') continue;
      var path = this.dir + '/' + name;
      var st = FS.stat(path);
      var mtime = st.mtime.getTime();
      var before = this.seen[name];
      var key = mtime + ':' + st.size;
      if (before !== key) {
        changed = true;
        // The storage layer copies a file only when its time differs from the stored one,
        // and times have a resolution of one millisecond: make sure every change shows.
        var last = before ? Number(before.split(':')[0]) : -1;
        if (mtime <= last) {
          mtime = last + 1;
          FS.utime(path, mtime, mtime);
          key = mtime + ':' + st.size;
        }
      }
      now[name] = key;
    }
    for (var old in this.seen) {
      if (!(old in now)) changed = true;
    }
    this.seen = now;
    if (changed) this.copy();
  },

  copy: function () {
    var store = this;
    if (store.copying) {
      store.again = true;
      return;
    }
    store.copying = true;
    var started = performance.now();
    FS.syncfs(false, function (err) {
      store.copying = false;
      store.lastCopyMs = performance.now() - started;
      if (err) {
        store.failures += 1;
        console.warn('GlimmerQuest: saving progress to the browser failed: ' + err);
      } else {
        store.copies += 1;
      }
      if (store.again) {
        store.again = false;
        store.copy();
      }
    });
  },

  // Before main(): mount the folder and fill it from the browser's storage.
  load: function () {
    var store = this;
    FS.mkdir(store.dir);
    if (typeof indexedDB === 'undefined') {
      console.warn('GlimmerQuest: this browser has no storage for the page; progress will not be kept');
      return;
    }
    FS.mount(IDBFS, {}, store.dir);
    addRunDependency('gq-stored-progress');
    FS.syncfs(true, function (err) {
      if (err) {
        console.warn('GlimmerQuest: saved progress could not be read (' + err + '); progress will not be kept');
      } else {
        store.kept = true;
        store.afterFrame();  // what was loaded counts as seen
      }
      removeRunDependency('gq-stored-progress');
    });
  }
};

Module['preRun'] = [].concat(Module['preRun'] || [], [function () { Module['gqStore'].load(); }]);

(function () {
  if (typeof document === 'undefined') return;
  // Copy what is not copied yet when the page goes away or out of sight (a phone's tab
  // switcher, the home button): the browser may end the page without another frame.
  function flush() {
    Module['gqStore'].afterFrame();
  }
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') flush();
  });
  window.addEventListener('pagehide', flush);

  // Sound: resume the audio context on a gesture. Touch counts on its end (pointerup or
  // touchend), not on touchstart, so both are listened to; the listeners stay, as a phone may
  // suspend the context again (a call, another app's sound).
  var askedToPersist = false;
  function onGesture() {
    var sdl = Module['SDL2'];
    var ctx = sdl && sdl.audioContext;
    if (ctx && ctx.state !== 'running' && ctx.resume) ctx.resume();
    // Ask once, on a gesture, that the browser keep the page's storage under pressure.
    if (!askedToPersist && navigator.storage && navigator.storage.persist) {
      askedToPersist = true;
      navigator.storage.persist().catch(function () {});
    }
  }
  ['pointerup', 'touchend', 'mousedown', 'keydown'].forEach(function (type) {
    document.addEventListener(type, onGesture, true);
  });

  // A lost WebGL context takes every picture with it. Saying we handle it lets the browser give
  // it back; then the page starts again, with the progress it has copied.
  var canvas = Module['canvas'] || document.getElementById('canvas');
  if (canvas) {
    canvas.addEventListener('webglcontextlost', function (e) {
      e.preventDefault();
      flush();
    });
    canvas.addEventListener('webglcontextrestored', function () {
      var store = Module['gqStore'];
      store.afterFrame();
      (function reloadWhenCopied() {
        if (store.copying || store.again) return setTimeout(reloadWhenCopied, 20);
        location.reload();
      })();
    });
  }
})();

// Null until main() has run.
Module['gqProbe'] = function () {
  if (!Module['calledRun']) return null;
  return JSON.parse(UTF8ToString(Module['_gq_probe']()));
};
