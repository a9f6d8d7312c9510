// Which live-follow brokers the page can reach at all (linked before shell.js, which asks it).
//
// The page talks to a broker over WebSocket only. Two things in the browser refuse an address
// before any byte is sent, and neither says so on screen by itself:
// - an https page may not open ws:// to another device (mixed content); this device (localhost,
//   127.x.x.x, [::1]) is allowed;
// - the page's Content-Security-Policy (its meta element, written by scripts/web/stamp-site) must
//   allow the address in connect-src.
// refusal() says why in a few plain words, or '' when the page may try. A policy the host adds in
// an HTTP header cannot be read from here: shell.js listens for the browser's refusal as well.
var netballBrokerPolicy = (function () {
  function defaultPort(scheme) { return scheme === 'wss' || scheme === 'https' ? '443' : '80'; }

  function loopback(host) {
    host = host.toLowerCase();
    return host === 'localhost' || /\.localhost$/.test(host) || /^127(\.\d{1,3}){3}$/.test(host) || host === '[::1]';
  }

  // Whether a source expression of scheme A may match an address of scheme B (CSP level 3).
  function schemeMatches(a, b) {
    return a === b || (a === 'http' && b === 'https') || (a === 'ws' && (b === 'wss' || b === 'http' || b === 'https')) ||
      (a === 'wss' && b === 'https');
  }

  // Whether one source of a connect-src (or default-src) list allows `u` from the page at `page`.
  function sourceAllows(src, u, page) {
    var scheme = u.protocol.slice(0, -1);
    var pageScheme = page.protocol.slice(0, -1);
    var port = u.port || defaultPort(scheme);
    var lower = src.toLowerCase();
    if (lower === "'self'") {
      // The page's own host and port, over wss:// or (from an http page) ws://.
      return u.hostname === page.hostname && port === (page.port || defaultPort(pageScheme)) &&
        (scheme === 'wss' || pageScheme === 'http');
    }
    if (lower.charAt(0) === "'") return false;  // 'none', nonces, hashes: nothing to connect to
    if (lower === '*') return true;
    var m = /^([a-z][a-z0-9+.-]*):$/.exec(lower);
    if (m) return schemeMatches(m[1], scheme);
    m = /^(?:([a-z][a-z0-9+.-]*):\/\/)?(\*|(?:\*\.)?[a-z0-9-]+(?:\.[a-z0-9-]+)*\.?)(?::(\*|\d+))?(?:\/.*)?$/.exec(lower);
    if (!m) return false;  // not a source the browser takes either
    // Without a scheme: the page's, or its secure form (left generous: the browser has the last word).
    if (m[1] ? !schemeMatches(m[1], scheme) : !(scheme === 'wss' || pageScheme === 'http')) return false;
    var host = u.hostname.toLowerCase();
    var want = m[2].replace(/\.$/, '');
    if (want !== '*' && (want.slice(0, 2) === '*.' ? !host.endsWith(want.slice(1)) : host !== want)) return false;
    if (m[3] === '*') return true;
    return port === (m[3] || defaultPort(m[1] || scheme));
  }

  // The sources of the directive that governs WebSocket connections in one policy (null: none).
  function connectSources(policy) {
    var byName = {};
    policy.split(';').forEach(function (d) {
      var parts = d.trim().split(/\s+/).filter(Boolean);
      if (parts.length && !(parts[0].toLowerCase() in byName)) byName[parts[0].toLowerCase()] = parts.slice(1);
    });
    return byName['connect-src'] || byName['default-src'] || null;
  }

  // uri: the broker's WebSocket address; pageUrl: the page's address; policies: the texts of the
  // page's Content-Security-Policy meta elements.
  function refusal(uri, pageUrl, policies) {
    var u, page;
    try {
      u = new URL(uri);
      page = new URL(pageUrl);
    } catch (e) {
      return 'not an address the page can open';
    }
    var scheme = u.protocol.slice(0, -1);
    if (scheme !== 'ws' && scheme !== 'wss') return 'the page reaches a broker over ws:// or wss:// only';
    if (scheme === 'ws' && page.protocol === 'https:' && !loopback(u.hostname))
      return 'an https page reaches ws:// only on this device: use wss://';
    for (var i = 0; i < policies.length; ++i) {
      var sources = connectSources(policies[i]);
      if (sources && !sources.some(function (s) { return sourceAllows(s, u, page); }))
        return "the page's security policy does not allow this address" + (scheme === 'ws' ? ': use wss://' : '');
    }
    return '';
  }

  function pagePolicies() {
    return Array.prototype.map.call(document.querySelectorAll('meta[http-equiv="Content-Security-Policy" i]'),
      function (m) { return m.getAttribute('content') || ''; });
  }

  return {
    refusal: refusal,
    // The same for this page.
    here: function (uri) { return refusal(uri, location.href, pagePolicies()); },
    // scheme://host:port of an address, for matching the browser's reports ('' when not one).
    originOf: function (uri) {
      try {
        var u = new URL(uri);
        return u.protocol + '//' + u.hostname.toLowerCase() + ':' + (u.port || defaultPort(u.protocol.slice(0, -1)));
      } catch (e) {
        return '';
      }
    }
  };
})();
