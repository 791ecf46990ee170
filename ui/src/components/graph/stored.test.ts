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
