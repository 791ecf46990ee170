'use strict';
// The start page: who we are, and the provider settings read through the native get_settings command.

// Keys whose values are secrets: the page shows only whether one is set.
function isSecret(key) {
  return /(^|[._])(api_key|key|token|secret)([._]|$)/.test(key);
}

function showIdentity(app) {
  document.getElementById('name').textContent = app.name;
  document.getElementById('version').textContent = 'Version ' + app.version;
  document.getElementById('description').textContent = app.description;
}

function showSettings(settings) {
  const body = document.querySelector('#settings tbody');
  const keys = Object.keys(settings).filter(function (k) { return k.startsWith('ai.'); }).sort();
  for (const key of keys) {
    const row = document.createElement('tr');
    const name = document.createElement('td');
    const value = document.createElement('td');
    name.textContent = key;
    const v = String(settings[key]);
    if (isSecret(key)) value.textContent = v.trim() === '' ? 'not set' : 'set (hidden)';
    else value.textContent = v.trim() === '' ? '(empty)' : v;
    row.append(name, value);
    body.append(row);
  }
  const status = document.getElementById('status');
  status.textContent = keys.length === 0 ? 'No provider is configured yet.' : 'Read from this computer\u2019s settings.';
  document.getElementById('settings').hidden = keys.length === 0;
}

function start() {
  const zorv = window.__ZORV__;
  const status = document.getElementById('status');
  if (!zorv) {
    status.textContent = 'This page is not running inside Zorv.';
    status.className = 'error';
    return;
  }
  showIdentity(zorv.app);
  zorv.invoke('get_settings').then(showSettings, function (err) {
    status.textContent = 'Could not read the settings: ' + (err && err.message ? err.message : String(err));
    status.className = 'error';
  });
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
else start();
