'use strict';
// Drives the bridge from the page and stores what it saw under the setting "e2e.result", where the
// test reads it from the database.
const tricky = '</script><b>"\'`${x}\\ \u2028\u2029 \u00e9\u{1F600}';

async function check() {
  const r = {};
  const zorv = window.__ZORV__;
  r.bridge = !!zorv;
  if (!zorv) return r;
  r.identity = zorv.app;
  r.inlineScriptBlocked = window.inlineScriptRan === undefined;

  const settings = await zorv.invoke('get_settings');
  r.settingsProvider = settings['ai.provider'];

  try { await zorv.invoke('no_such_command'); r.unknown = 'resolved'; } catch (e) { r.unknown = e; }
  try { await zorv.invoke('set_setting', { key: 'k' }); r.badArgs = 'resolved'; } catch (e) { r.badArgs = e; }
  try { await zorv.invoke('plugin:shell|open', { path: 'file:///etc/passwd' }); r.fileOpen = 'resolved'; } catch (e) { r.fileOpen = e; }

  const many = await Promise.all(Array.from({ length: 40 }, (_, i) => zorv.invoke('set_setting', { key: 'e2e.n' + i, value: String(i) })));
  r.manyAnswered = many.length === 40 && many.every((v) => v === null);

  const sent = Array.from({ length: 25 }, (_, i) => ({ seq: i, text: tricky, nested: { list: [i, null, true] } }));
  const got = [];
  const done = new Promise((resolve) => {
    zorv.listen('e2e-event', (e) => { got.push(e.payload); if (got.length === sent.length) resolve(); });
  });
  let otherEvents = 0;
  zorv.listen('other-event', () => { otherEvents++; });
  await zorv.invoke('plugin:e2e|emit', { event: 'e2e-event', payloads: sent });
  await Promise.race([done, new Promise((resolve) => setTimeout(resolve, 5000))]);
  r.eventsInOrder = JSON.stringify(got) === JSON.stringify(sent);
  r.eventCount = got.length;
  r.otherEvents = otherEvents;

  // A growing reply: listeners always see the whole text so far, and its end.
  const whole = 'Grow ' + tricky + ' ' + 'y'.repeat(300);
  const growing = Array.from({ length: 60 }, (_, i) => ({ task_id: 'g', type: 'text', id: 1, content: whole.slice(0, 5 * (i + 1)), partial: i < 59 }));
  const heard = [];
  const grown = new Promise((resolve) => {
    zorv.listen('worker-event', (e) => { heard.push(e.payload); if (e.payload.type === 'done') resolve(); });
  });
  await zorv.invoke('plugin:e2e|emit', { event: 'worker-event', payloads: [...growing, { task_id: 'g', type: 'done' }] });
  await Promise.race([grown, new Promise((resolve) => setTimeout(resolve, 5000))]);
  const texts = heard.filter((p) => p.type === 'text');
  r.growWhole = texts.length > 0 && texts.every((p) => whole.startsWith(p.content) && p.content.length > 0);
  r.growEnd = texts.length > 0 && texts[texts.length - 1].content === whole.slice(0, 300) && texts[texts.length - 1].partial === false;
  r.growDone = heard.length > 0 && heard[heard.length - 1].type === 'done';

  // A reply streamed in pieces: only the pieces travel, and listeners see the whole text so far.
  const pieces = ['Hel', 'lo w\u00f6', 'rld', '', '!'];
  const streamedWhole = pieces.join('');
  const streamed = [];
  const allPieces = new Promise((resolve) => {
    zorv.listen('worker-event', (e) => {
      if (e.payload.task_id !== 'p') return;
      streamed.push(e.payload);
      if (e.payload.content === streamedWhole) resolve();
    });
  });
  await zorv.invoke('plugin:e2e|append', {
    event: 'worker-event', block: 'p/7', payload: { task_id: 'p', type: 'text', id: 7, content: '', partial: true }, pieces: pieces,
  });
  await Promise.race([allPieces, new Promise((resolve) => setTimeout(resolve, 5000))]);
  r.piecesWhole = streamed.length > 0 && streamed.every((p) => p.content.length > 0 && streamedWhole.startsWith(p.content) &&
    p.id === 7 && p.partial === true && p.type === 'text');
  r.piecesLast = streamed.length > 0 ? streamed[streamed.length - 1].content : null;

  const before = Date.now();
  const value = window.alert('alert from the bridge check');
  r.alertReturned = value === undefined;
  r.alertMillis = Date.now() - before;
  return r;
}

async function main() {
  let r;
  try { r = await check(); } catch (e) { r = { error: String(e) }; }
  console.log('bridge check: ' + JSON.stringify(r));
  if (!window.__ZORV__) return;
  await window.__ZORV__.invoke('set_setting', { key: 'e2e.result', value: JSON.stringify(r) });
  // The confirmation is answered by the test through the native dialog.
  const answer = await window.confirm('Proceed with the check?');
  await window.__ZORV__.invoke('set_setting', { key: 'e2e.confirm', value: JSON.stringify(answer) });
  document.getElementById('state').textContent = 'done';
}

main();
