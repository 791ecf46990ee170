import { afterEach, describe, expect, it, vi } from 'vitest';
import { localDay } from './dates';

describe('the day a stored time is shown on', () => {
  afterEach(() => vi.unstubAllEnvs());

  it.each([
    // Morning of the 17th at +14 is still the 16th in UTC.
    ['Pacific/Kiritimati', '2026-12-16T19:00:00+00:00', '2026-12-17'],
    // Evening of the 16th at -11 is already the 17th in UTC.
    ['Pacific/Pago_Pago', '2026-12-17T07:00:00.123+00:00', '2026-12-16'],
    ['Asia/Kathmandu', '2026-12-16T18:14:59+00:00', '2026-12-16'],
    ['Asia/Kathmandu', '2026-12-16T18:15:00+00:00', '2026-12-17'],
    // The night the clocks go back: 01:30 comes twice, on the same day.
    ['America/New_York', '2026-11-01T05:30:00+00:00', '2026-11-01'],
    ['America/New_York', '2026-11-01T06:30:00+00:00', '2026-11-01'],
    ['UTC', '2026-12-16T23:59:59.999999999+00:00', '2026-12-16'],
    ['UTC', 'not a time', 'not a time'],
  ])('in %s, %s is %s', (tz, ts, day) => {
    vi.stubEnv('TZ', tz);
    expect(localDay(ts)).toBe(day);
  });
});
