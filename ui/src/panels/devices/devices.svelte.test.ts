// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';

// The native side as the Devices panel meets it: no adb device, one AVD that never shows up running.
function fakeBridge() {
  (globalThis as { window?: unknown }).window = {
    ...globalThis.window,
    __ZORV__: {
      invoke: (cmd: string) => {
        if (cmd === 'list_adb_devices') return Promise.resolve([]);
        if (cmd === 'list_android_avds') return Promise.resolve([{ name: 'Pixel_8', running: false }]);
        return Promise.resolve(null);
      },
      listen: () => () => {},
    },
  };
}

describe('an AVD booted from the panel', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.resetModules();
  });

  it('counts as starting for its 30 seconds however the system clock is set meanwhile', async () => {
    const cases: [string, number][] = [
      ['clock put forward an hour', 3_600_000],
      ['clock put back an hour', -3_600_000],
    ];
    for (const [name, jump] of cases) {
      vi.useFakeTimers();
      vi.resetModules();
      fakeBridge();
      const { devices } = await import('./devices.svelte');
      devices.markStarting('Pixel_8');
      vi.setSystemTime(Date.now() + jump);

      await vi.advanceTimersByTimeAsync(5_000);
      await devices.refresh();
      expect(Object.keys(devices.starting), `${name}: 5 s after the boot`).toEqual(['Pixel_8']);

      await vi.advanceTimersByTimeAsync(30_000);
      await devices.refresh();
      expect(Object.keys(devices.starting), `${name}: 35 s after the boot`).toEqual([]);
      vi.useRealTimers();
    }
  });
});

describe("a poll's page time", () => {
  afterEach(() => vi.resetModules());

  it('covers its own listing, not what other replies do in the page meanwhile', async () => {
    vi.resetModules();
    fakeBridge();
    const { devices } = await import('./devices.svelte');
    // Another panel's reply handled a step at a time while the poll's replies come in.
    const stepsAt: number[] = [];
    const busy = () => {
      stepsAt.push(performance.now());
      const until = performance.now() + 2;
      while (performance.now() < until);
      if (stepsAt.length < 40) queueMicrotask(busy);
    };
    queueMicrotask(busy);
    await devices.refresh();
    const polls = performance.getEntriesByName('zorv:device-poll');
    expect(polls.length).toBe(1);
    const [from, to] = [polls[0].startTime, polls[0].startTime + polls[0].duration];
    expect(stepsAt.length).toBeGreaterThan(0);
    expect(stepsAt.filter((t) => t > from && t < to)).toEqual([]);
  });
});
