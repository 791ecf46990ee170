// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { flushSync } from 'svelte';

describe('a cancelled test-agent run', () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  it('shows as cancelling from the moment the cancel is answered', async () => {
    (globalThis as { window?: unknown }).window = {
      __ZORV__: {
        invoke: (cmd: string) => Promise.resolve(cmd === 'test_agent_start' ? 'run-1' : null),
        listen: () => () => {},
      },
    };
    const { testRuns } = await import('./tests.svelte');
    await testRuns.start('/p/app', null, 'quick');
    const run = testRuns.latest['/p/app'];
    const seen: boolean[] = [];
    const stop = $effect.root(() => {
      $effect(() => {
        seen.push(testRuns.wasCancelled(run.taskId));
      });
    });
    flushSync();
    await testRuns.cancel(run);
    flushSync();
    stop();
    expect(seen).toEqual([false, true]);
  });
});
