// What the Devices panel knows: the adb devices and AVDs (polled while the panel is shown), the
// system images, and the one set-up task that may run at a time. Set-up events carry no task id, so
// two tasks side by side could not be told apart: the panel starts a second only after the first's
// "done".
import { flushSync } from 'svelte';
import { Action, LatestAction } from '../../lib/action.svelte';
import { errorText, invoke, listen, type AdbDevice, type AvdInfo, type SetupProgress, type SystemImage } from '../../lib/native';
import { LogRing } from '../run/ring';
import { STARTING_MS, stillStarting } from './adb';

export const POLL_MS = 5000;

export class SetupTask {
  readonly log = new LogRing(10_000);
  version = $state(0); // bumped once a frame while lines arrive
  end = $state<null | { ok: boolean }>(null);
  constructor(readonly title: string) {}
}

class DevicesStore {
  // Raw: a listing is only ever replaced whole, and a deep proxy would cost every row of a hundred
  // devices a signal per field it shows.
  devices = $state.raw<AdbDevice[]>([]);
  avds = $state.raw<AvdInfo[]>([]);
  devicesError = $state('');
  avdsError = $state('');
  loaded = $state(false);
  readonly polling = new LatestAction();
  /** AVDs booted from here that no listing shows running yet: their Boot stays off meanwhile. Until
   * when, on the monotonic clock, so a system clock set meanwhile neither ends nor stretches it. */
  starting = $state<Record<string, number>>({});

  images = $state<SystemImage[] | null>(null);
  readonly imagesLoad = new LatestAction();

  setup = $state.raw<SetupTask | null>(null);
  readonly setupStart = new Action();

  /** One Action per row control, made when the row first shows up. */
  private actions = new Map<string, Action>();

  private dirty = false;

  constructor() {
    listen('device_setup_progress', (p) => this.onSetup(p));
  }

  action(key: string): Action {
    let a = this.actions.get(key);
    if (!a) {
      a = new Action();
      this.actions.set(key, a);
    }
    return a;
  }

  get setupRunning(): boolean {
    return this.setup !== null && this.setup.end === null;
  }

  /** One poll: both lists, each keeping its own failure. */
  async refresh(): Promise<void> {
    await this.polling.run(async () => {
      const [devices, avds] = await Promise.allSettled([invoke('list_adb_devices'), invoke('list_android_avds')]);
      const start = performance.now();
      // Only the rows' ActionButtons have one: Screen and Delete are plain buttons.
      for (const d of devices.status === 'fulfilled' ? devices.value : []) this.action(`stop:${d.serial}`);
      for (const a of avds.status === 'fulfilled' ? avds.value : []) this.action(`boot:${a.name}`);
      if (devices.status === 'fulfilled') {
        if (!sameJson(this.devices, devices.value)) this.devices = devices.value;
        this.devicesError = '';
      } else this.devicesError = errorText(devices.reason);
      if (avds.status === 'fulfilled') {
        if (!sameJson(this.avds, avds.value)) this.avds = avds.value;
        const starting = stillStarting(this.starting, avds.value, performance.now());
        if (Object.keys(starting).length !== Object.keys(this.starting).length) this.starting = starting;
        this.avdsError = '';
      } else this.avdsError = errorText(avds.reason);
      this.loaded = true;
      // The rows are written now and measured with the poll; awaiting a tick would let other replies'
      // work run first and count it as the poll's.
      flushSync();
      performance.measure('zorv:device-poll', { start });
    });
  }

  /** An emulator was started for the AVD: it counts as starting until a listing shows it running. */
  markStarting(name: string): void {
    this.starting = { ...this.starting, [name]: performance.now() + STARTING_MS };
  }

  async loadImages(): Promise<void> {
    const images = await this.imagesLoad.run(() => invoke('list_system_images'));
    if (images) {
      for (const i of images) this.action(`install:${i.package}`);
      this.images = images;
    }
  }

  /** Starts a set-up task unless one runs; its lines and end arrive as events. */
  async startSetup(title: string, start: () => Promise<null>): Promise<boolean> {
    if (this.setupRunning) return false;
    const task = new SetupTask(title);
    const previous = this.setup;
    this.setup = task;
    const started = await this.setupStart.run(async () => {
      await start();
      return true;
    });
    // The tool never started: no event will come.
    if (!started && this.setup === task) this.setup = previous;
    return started === true;
  }

  private onSetup(p: SetupProgress): void {
    const task = this.setup;
    if (!task) return;
    if (p.phase === 'done') {
      if (task.end) return;
      this.flush();
      task.end = { ok: p.ok === true };
      void this.afterSetup(task);
      return;
    }
    task.log.push(p.line);
    if (!this.dirty) {
      this.dirty = true;
      requestAnimationFrame(() => this.flush());
    }
  }

  private flush(): void {
    this.dirty = false;
    if (this.setup) this.setup.version++;
  }

  // What a finished task changed: an image's installed mark, a new AVD.
  private async afterSetup(task: SetupTask): Promise<void> {
    if (!task.end?.ok) return;
    await Promise.all([this.images ? this.loadImages() : Promise.resolve(), this.refresh()]);
  }
}

function sameJson(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

export const devices = new DevicesStore();
