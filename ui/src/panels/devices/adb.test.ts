import { describe, expect, it } from 'vitest';
import { STARTING_MS, deviceRows, deviceState, stillStarting, usable, whyUnusable } from './adb';

describe('adb devices as the panels show them', () => {
  it('names each state adb prints in words and says why a device that is not online cannot be used', () => {
    const cases: [string, string, RegExp | ''][] = [
      ['device', 'Online', ''],
      ['offline', 'Offline', /cannot reach it/],
      ['unauthorized', 'Unauthorized', /Allow USB debugging/],
      // "no permissions (missing udev rules? …)": the listing keeps its first word
      ['no', 'No permission', /udev rules/],
      ['recovery', 'In recovery', /into Android/],
      ['unknown', 'Unknown', /did not say/],
      ['warp', 'warp', /“warp”/],
      ['constructor', 'constructor', /“constructor”/],
    ];
    for (const [state, label, why] of cases) {
      const s = deviceState(state);
      expect(s.label, state).toBe(label);
      if (why === '') expect(s.why, state).toBe('');
      else expect(s.why, state).toMatch(why);
    }
  });

  it('gives every row a key of its own, also to devices that share a serial, which are not usable', () => {
    const rows = deviceRows([
      { serial: '0123456789ABCDEF', state: 'device' },
      { serial: '192.168.1.23:5555', state: 'device', model: 'SM_A525F' },
      { serial: '0123456789ABCDEF', state: 'device' },
      { serial: 'R58N20XYZ12', state: 'unauthorized' },
    ]);
    expect(rows.map((r) => r.key)).toEqual(['0123456789ABCDEF', '192.168.1.23:5555', '0123456789ABCDEF 2', 'R58N20XYZ12']);
    expect(rows.map(usable)).toEqual([false, true, false, false]);
    expect(whyUnusable(rows[0])).toMatch(/same serial/);
    expect(whyUnusable(rows[1])).toBe('');
    expect(whyUnusable(rows[3])).toMatch(/Allow USB debugging/);
  });

  it('keeps an AVD booted from here starting until a listing shows it running or its time is up', () => {
    const avd = (name: string, running: boolean) => ({ name, running });
    const until = 1000 + STARTING_MS;
    const starting = { Pixel_8: until, Tablet: until, Old: 1000 };
    expect(stillStarting(starting, [avd('Pixel_8', true), avd('Tablet', false), avd('Old', false)], 2000)).toEqual({ Tablet: until });
    // Not listed at all (the listing failed to name it): still starting until its time is up.
    expect(stillStarting({ Tablet: until }, [], until - 1)).toEqual({ Tablet: until });
    expect(stillStarting({ Tablet: until }, [], until)).toEqual({});
  });
});

