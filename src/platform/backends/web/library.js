// Functions of emcc's runtime that SDL2's browser audio calls from its own JavaScript; the
// backend names this one so that they are linked in.
mergeInto(LibraryManager.library, {
  netball_runtime_deps__deps: ['$autoResumeAudioContext', '$dynCall'],
  netball_runtime_deps: function () {},
});
