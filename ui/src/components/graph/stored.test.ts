// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { projects } from '../../lib/projects.svelte';
import { router } from '../../lib/router.svelte';
import { StoredElseBuilt } from './stored.svelte';

const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

projects.list = [{ id: 'p1', name: 'shop', path: '/p/shop', frameworks: [], created_at: '', last_opened: null }];
router.go('#/project/p1/map', { force: true, replace: true });

// The panel stands ready for a drawing while `arriving`: from the open until it shows, through a
// build when none is stored, and not after a failure (which shows instead).
describe('a drawing on its way', () => {
  const cases: { name: string; stored: string | null | Error; built?: string | Error; shown: string | null; error: string }[] = [
    { name: 'stored', stored: 'map', shown: 'map', error: '' },
    { name: 'built when none is stored', stored: null, built: 'new map', shown: 'new map', error: '' },
    { name: 'the read failed', stored: new Error('unreadable'), shown: null, error: 'unreadable' },
    { name: 'the build failed', stored: null, built: new Error('no build'), shown: null, error: 'no build' },
  ];
  it.each(cases)('$name', async ({ stored, built, shown, error }) => {
    const seen: boolean[] = [];
    const s = new StoredElseBuilt<string>(
      new Map(),
      async () => {
        if (stored instanceof Error) throw stored;
        return stored;
      },
      async () => {
        seen.push(s.arriving); // still standing ready between the read and the build
        if (built instanceof Error) throw built;
        return built!;
      },
      'zorv:test-shown',
    );
    s.open('/p/shop');
    expect([s.arriving, s.value]).toEqual([true, null]);
    await settled();
    await frame();
    await settled();
    expect([s.arriving, s.value, s.load.error || s.build.error]).toEqual([false, shown, error]);
    expect(seen).toEqual(built === undefined ? [] : [true]);
  });

  it('comes at once from the cache, and a newer open drops the older one', async () => {
    const cache = new Map([['/p/shop', 'kept']]);
    let reads = 0;
    const slowFirst = () => (reads++ === 0 ? new Promise<string>((resolve) => setTimeout(() => resolve('old'), 20)) : Promise.resolve('new'));
    const s = new StoredElseBuilt<string>(cache, slowFirst, async () => 'built', 'zorv:test-shown');
    s.open('/p/shop');
    expect([s.arriving, s.value]).toEqual([false, 'kept']);
    cache.clear();
    s.open('/p/shop');
    s.open('/p/shop');
    await new Promise((resolve) => setTimeout(resolve, 40));
    await frame();
    expect([s.arriving, s.value]).toEqual([false, 'new']);
  });
});

// Builds that meet another project: the user moves on while one runs.
describe('a build across a project switch', () => {
  projects.list = [
    { id: 'p1', name: 'shop', path: '/p/shop', frameworks: [], created_at: '', last_opened: null },
    { id: 'p2', name: 'blog', path: '/p/blog', frameworks: [], created_at: '', last_opened: null },
  ];
  const at = (id: string) => router.go(`#/project/${id}/map`, { force: true, replace: true });
  const gate = () => {
    let open!: (v: string) => void;
    const p = new Promise<string>((resolve) => (open = resolve));
    return { p, open };
  };
  const shown = async () => {
    for (let i = 0; i < 5; i++) {
      await settled();
      await frame();
    }
  };

  it('keeps a rebuild that answers after the switch for its project, so coming back shows it', async () => {
    at('p1');
    const cache = new Map([['/p/shop', 'old shop']]);
    const built = gate();
    const s = new StoredElseBuilt<string>(cache, async () => 'stored blog', () => built.p, 'zorv:test-shown');
    s.open('/p/shop');
    const rebuilt = s.rebuild('/p/shop');
    at('p2');
    s.open('/p/blog');
    built.open('new shop');
    expect(await rebuilt).toBe(false);
    await shown();
    expect(s.value).toBe('stored blog');
    at('p1');
    s.open('/p/shop');
    expect(s.value).toBe('new shop');
  });

  it('builds a project opened while another builds once that build is over', async () => {
    at('p1');
    const first = gate();
    const made: string[] = [];
    const s = new StoredElseBuilt<string>(new Map(), async () => null, (path) => {
      made.push(path);
      return path === '/p/shop' ? first.p : Promise.resolve('built blog');
    }, 'zorv:test-shown');
    s.open('/p/shop');
    await settled();
    at('p2');
    s.open('/p/blog');
    await settled();
    expect([s.arriving, s.value]).toEqual([true, null]); // still on its way, not given up
    first.open('built shop');
    await shown();
    expect(made).toEqual(['/p/shop', '/p/blog']);
    expect([s.arriving, s.value, s.build.error]).toEqual([false, 'built blog', '']);
  });
});
