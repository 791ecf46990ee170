import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { runs } from './run.svelte';

describe('the run log as lines arrive', () => {
  let frames: FrameRequestCallback[] = [];
  beforeEach(() => {
    frames = [];
    vi.stubGlobal('requestAnimationFrame', (f: FrameRequestCallback) => frames.push(f));
  });
  afterEach(() => vi.unstubAllGlobals());
  const nextFrame = () => frames.splice(0).forEach((f) => f(0));

  it('draws once a frame however many lines came, and counts the lines dropped before they came', () => {
    const run = runs.of('/flood');
    const log = (line: string) => runs.onLog({ project_path: '/flood', line, phase: 'log' });
    log('Launching lib/main.dart');
    runs.onLog({ project_path: '/flood', line: '… 150000 earlier lines not shown', phase: 'skipped', skipped: 150_000 });
    for (let i = 150_001; i <= 200_000; i++) log(`line ${i}`);
    expect(frames.length).toBe(1);
    expect(run.version).toBe(0);
    nextFrame();
    expect(run.version).toBe(1);
    expect(run.log.pushed).toBe(200_001);
    expect(run.log.length).toBe(50_000);
    expect(run.log.at(0)?.text).toBe('line 150001');

    runs.onLog({ project_path: '/flood', line: '', phase: 'stopped' });
    nextFrame();
    expect(run.version).toBe(2);
    expect(run.status).toBe('stopped');
    expect(run.log.at(49_999)?.stopped).toBe(true);
  });
});

describe('a run stopped while it builds', () => {
  beforeEach(() => vi.stubGlobal('requestAnimationFrame', () => 0));
  afterEach(() => {
    vi.unstubAllGlobals();
    delete (globalThis as { window?: unknown }).window;
  });

  it('ends stopped without the start showing its failure; a start that fails on its own still does', async () => {
    let failStart: (why: string) => void = () => {};
    (globalThis as { window?: unknown }).window = {
      __ZORV__: {
        invoke: (cmd: string) =>
          cmd === 'flutter_run_start' ? new Promise((_, reject) => (failStart = reject)) : Promise.resolve(null),
        listen: () => () => {},
      },
    };
    const run = runs.of('/stopped-while-building');
    const gone = 'Flutter exited before launching — see the run log';
    let starting = runs.startRun(run, 'web');
    expect(run.status).toBe('starting');
    await runs.stopRun(run);
    runs.onLog({ project_path: '/stopped-while-building', line: '', phase: 'stopped' });
    failStart(gone);
    await starting;
    expect(run.status).toBe('stopped');
    expect(run.start.error).toBe('');

    starting = runs.startRun(run, 'web');
    runs.onLog({ project_path: '/stopped-while-building', line: '', phase: 'stopped' });
    failStart(gone);
    await starting;
    expect(run.status).toBe('stopped');
    expect(run.start.error).toBe(gone);
  });
});

describe('a web run whose tool ends', () => {
  beforeEach(() => vi.stubGlobal('requestAnimationFrame', () => 0));
  afterEach(() => {
    vi.unstubAllGlobals();
    delete (globalThis as { window?: unknown }).window;
  });

  // The preview's server went with the tool: a frame and a link to it would show nothing.
  it.each([
    ['after its start answered', false],
    ['before its start answered', true],
  ])('drops its preview when the output ends %s', async (_, endsFirst) => {
    let served: (reply: { url: string }) => void = () => {};
    (globalThis as { window?: unknown }).window = {
      __ZORV__: {
        invoke: (cmd: string) => (cmd === 'flutter_run_start' ? new Promise((ok) => (served = ok)) : Promise.resolve(null)),
        listen: () => () => {},
      },
    };
    const path = `/served-then-gone-${endsFirst}`;
    const run = runs.of(path);
    const starting = runs.startRun(run, 'web');
    const end = () => runs.onLog({ project_path: path, line: '', phase: 'stopped' });
    if (endsFirst) end();
    served({ url: 'http://127.0.0.1:40817' });
    await starting;
    if (!endsFirst) {
      expect(run.url).toBe('http://127.0.0.1:40817');
      end();
    }
    expect(run.status).toBe('stopped');
    expect(run.url).toBeNull();
  });
});

describe('a web run served after its start gave up waiting', () => {
  beforeEach(() => vi.stubGlobal('requestAnimationFrame', () => 0));
  afterEach(() => {
    vi.unstubAllGlobals();
    delete (globalThis as { window?: unknown }).window;
  });

  it('shows its preview once the tool serves it, and only the address on this machine', async () => {
    (globalThis as { window?: unknown }).window = {
      __ZORV__: {
        invoke: (cmd: string) =>
          cmd === 'flutter_run_start' ? Promise.reject('Timed out waiting for the Flutter build') : Promise.resolve(null),
        listen: () => () => {},
      },
    };
    const path = '/served-late';
    const run = runs.of(path);
    await runs.startRun(run, 'web');
    expect(run.status).toBe('running');
    expect(run.url).toBeNull();
    expect(run.start.error).toBe('Timed out waiting for the Flutter build');

    const log = (line: string) => runs.onLog({ project_path: path, line, phase: 'log' });
    log('Waiting for connection from debug service on Web Server...        312.4s');
    log('lib/main.dart is being served at http://evil.example:8080');
    expect(run.url).toBeNull();
    log('lib/main.dart is being served at http://127.0.0.1:40817');
    expect(run.url).toBe('http://127.0.0.1:40817');
    expect(run.start.error).toBe('');

    runs.onLog({ project_path: path, line: '', phase: 'stopped' });
    expect(run.url).toBeNull();
  });
});
