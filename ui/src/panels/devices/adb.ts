// What adb's device states mean to the user, and the rows of a device list. adb prints one word for a
// state, except "no permissions (…)", of which the listing keeps only "no".
import type { AdbDevice, AvdInfo } from '../../lib/native';

export interface DeviceState {
  label: string;
  /** Why nothing can be done with the device; empty when it is online. */
  why: string;
}

const INTO_ANDROID = 'Start it into Android to use it.';

const STATES: Record<string, DeviceState> = {
  device: { label: 'Online', why: '' },
  offline: { label: 'Offline', why: 'adb cannot reach it: an emulator still starting, or a device whose connection dropped.' },
  unauthorized: { label: 'Unauthorized', why: 'Allow USB debugging in the prompt on the device.' },
  authorizing: { label: 'Authorizing', why: 'The device is still checking this computer’s key.' },
  connecting: { label: 'Connecting', why: 'adb is still connecting to it.' },
  no: { label: 'No permission', why: 'This user may not open the USB device: check its udev rules.' },
  bootloader: { label: 'In the bootloader', why: INTO_ANDROID },
  recovery: { label: 'In recovery', why: INTO_ANDROID },
  rescue: { label: 'In rescue mode', why: INTO_ANDROID },
  sideload: { label: 'In sideload mode', why: INTO_ANDROID },
  detached: { label: 'Detached', why: 'adb has let go of it: attach it again with “adb attach”.' },
  unknown: { label: 'Unknown', why: 'adb did not say what state it is in.' },
};

export function deviceState(state: string): DeviceState {
  if (Object.hasOwn(STATES, state)) return STATES[state];
  return { label: state, why: `adb reports it as “${state}”, so it cannot be used now.` };
}

export interface DeviceRow {
  /** Unique in the list: the serial, then " 2", " 3"… for later devices that share it (a serial has no spaces). */
  key: string;
  device: AdbDevice;
  /** Another device of the list has the same serial, which adb cannot tell apart. */
  shared: boolean;
}

export const SHARED_SERIAL = 'Another device has the same serial, so adb cannot tell them apart.';

export function deviceRows(devices: AdbDevice[]): DeviceRow[] {
  const count = new Map<string, number>();
  for (const d of devices) count.set(d.serial, (count.get(d.serial) ?? 0) + 1);
  const seen = new Map<string, number>();
  return devices.map((device) => {
    const n = (seen.get(device.serial) ?? 0) + 1;
    seen.set(device.serial, n);
    return { key: n === 1 ? device.serial : `${device.serial} ${n}`, device, shared: count.get(device.serial)! > 1 };
  });
}

/** The devices a run or a screen can use: online, and the only one with its serial. */
export function usable(row: DeviceRow): boolean {
  return row.device.state === 'device' && !row.shared;
}

/** Why a listed device cannot be used, or empty. */
export function whyUnusable(row: DeviceRow): string {
  if (row.device.state !== 'device') return deviceState(row.device.state).why;
  return row.shared ? SHARED_SERIAL : '';
}

/** How long an AVD booted from here counts as starting while no listing shows it running: an emulator
 * shows up in adb's list within seconds of starting, even before it has booted. */
export const STARTING_MS = 30_000;

/** The AVDs booted from here that still count as starting (name → until when), after a listing: one
 * listed as running, or whose time is up, no longer does. */
export function stillStarting(starting: Record<string, number>, avds: AvdInfo[], now: number): Record<string, number> {
  const running = new Set(avds.filter((a) => a.running).map((a) => a.name));
  return Object.fromEntries(Object.entries(starting).filter(([name, until]) => !running.has(name) && now < until));
}
