// What the page's address may ask of the app (linked first, before shell.js reads the result).
//
// The published site is opened from links anyone can write, so a link only chooses what a user
// could choose on screen: `mode=normal|simple|fast5` (the installed app's shortcuts) and
// `platform=android|desktop`. A test run is `script=URL` with a script of this site's own
// origin (the browser tests serve theirs so); only with one are `fixed-dt=S`, `screen=WxH` and
// `scene=NAME` taken. A script of another site, a `data:`, `javascript:` or any other scheme, or
// a bad value stops the page with a message saying which; parameters given without a script are
// left out with a warning and the app starts as usual.
var netballLinks = (function () {
  var params = new URLSearchParams(location.search);
  var out = { args: [], script: null, mode: null, error: null, ignored: [] };
  // Values are shown back to the user: short, and as text only.
  function shown(v) {
    v = String(v);
    return JSON.stringify(v.length > 80 ? v.slice(0, 77) + '...' : v);
  }
  function refuse(text) {
    if (!out.error) out.error = text;
  }

  var script = params.get('script');
  if (script !== null) {
    var url = null;
    try { url = new URL(script, location.href); } catch (e) { url = null; }
    if (!url || (url.protocol !== 'http:' && url.protocol !== 'https:')) {
      refuse('This link asks to run a test script at ' + shown(script) + ', which is not a page of this site. ' +
        'Only this site\'s own test scripts run.');
    } else if (url.origin !== location.origin) {
      refuse('This link asks to run a test script from another site (' + shown(url.origin) + '). ' +
        'Only this site\'s own test scripts run.');
    } else {
      out.script = url.href;
    }
  }
  var testRun = script !== null;

  var platform = params.get('platform');
  if (platform !== null) {
    if (platform === 'android' || platform === 'desktop') out.args.push('--platform', platform);
    else refuse('The link\'s platform ' + shown(platform) + ' is not one the app knows (android or desktop).');
  }
  var mode = params.get('mode');
  if (mode !== null) {
    if (/^(normal|simple|fast5)$/.test(mode)) {
      out.mode = mode;
      out.args.push('--mode', mode);
    } else {
      refuse('The link\'s scoring mode ' + shown(mode) + ' is not one the app knows (normal, simple or fast5).');
    }
  }

  // The test run's own parameters, each checked as the command line checks it.
  var checks = {
    'fixed-dt': function (v) {
      var dt = /^\d+(\.\d+)?$/.test(v) ? parseFloat(v) : NaN;
      if (!(dt >= 0.001 && dt <= 1)) return 'The link\'s frame time ' + shown(v) + ' is not from 0.001 to 1 seconds.';
      out.args.push('--fixed-dt', v);
    },
    'screen': function (v) {
      var m = /^(\d{1,5})x(\d{1,5})$/.exec(v);
      var w = m ? parseInt(m[1], 10) : 0, h = m ? parseInt(m[2], 10) : 0;
      if (!(w >= 16 && w <= 8192 && h >= 16 && h <= 8192)) {
        return 'The link\'s screen size ' + shown(v) + ' is not one the app can show (16 to 8192 pixels a side, as 1170x2532).';
      }
      out.screen = [w, h];
    },
    'scene': function (v) {
      if (['signature', 'select', 'main', 'menu', 'position', 'cointoss', 'demo'].indexOf(v) < 0) {
        return 'The link\'s first screen ' + shown(v) + ' is not one of the app\'s.';
      }
      out.args.push('--scene', v);
    },
  };
  Object.keys(checks).forEach(function (name) {
    var v = params.get(name);
    if (v === null) return;
    if (!testRun) {
      out.ignored.push(name);
      return;
    }
    var problem = checks[name](v);
    if (problem) refuse(problem);
  });
  if (out.ignored.length) {
    console.warn('[warning] page: ' + out.ignored.join(', ') + ' taken only with a test script of this site; left out');
  }
  if (out.error) console.error('[error] page: ' + out.error);
  return out;
})();
