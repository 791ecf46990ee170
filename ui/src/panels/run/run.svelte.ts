// Flutter runs, one per project: the log of each (the newest 50,000 lines), its web preview's
// address and where it stands. Lines arrive as events; `version` says when to draw them (LogPace).
import { Action } from '../../lib/action.svelte';
import { invoke, listen, type FlutterRunLog } from '../../lib/native';
import { going, stopsProjectWork } from '../../lib/work.svelte';
import { LogPace } from './pace';
import { LogRing } from './ring';

// Failures of a start that leave the project's run as it was, and those after which nothing runs.
const LEFT_AS_WAS = ['Not a Flutter project', 'flutter not found'];
const NOT_STARTED = ['no free port', 'port lookup failed', 'failed to start flutter', 'runtime lock poisoned'];

export type RunStatus = 'idle' | 'starting' | 'running' | 'stopped';

export class ProjectRun {
  readonly log = new LogRing();
  version = $state(0);
  #status = $state<RunStatus>('idle');
  get status(): RunStatus {
    return this.#status;
  }
  // The status strip follows the run as its status changes.
  set status(s: RunStatus) {
    this.#status = s;
    if (s === 'starting' || s === 'running') going.app[this.projectPath] = s;
    else delete going.app[this.projectPath];
  }
  url = $state<string | null>(null);
  device = $state('web');
  readonly start = new Action();
  readonly reload = new Action();
  readonly stop = new Action();
  /** Output ends still due from runs replaced by a newer start. */
  staleEnds = 0;
  /** Whether the current run's output has ended. */
  ended = true;
  /** Whether the user stopped the run while it was starting: the start's failure is then no error. */
  stopAsked = false;
  /** Bumped a frame after each draw: when the count beside the log is read again. */
  counted = $state(0);
  /** The part of the current draw written last, of how many (a flood's draw is written in bands). */
  part = $state(0);
  parts = $state(1);
  readonly pace = new LogPace(
    (part, parts) => {
      if (part === 0) {
        this.parts = parts;
        this.version++;
      }
      this.part = part;
    },
    () => this.counted++,
  );

  constructor(readonly projectPath: string) {}
}

class Runs {
  private byPath = new Map<string, ProjectRun>();

  constructor() {
    listen('flutter_run_log', (e) => this.onLog(e));
    stopsProjectWork(async (path) => {
      const run = this.byPath.get(path);
      if (run && (run.status === 'starting' || run.status === 'running')) await this.stopRun(run);
    });
  }

  of(projectPath: string): ProjectRun {
    let r = this.byPath.get(projectPath);
    if (!r) {
      r = new ProjectRun(projectPath);
      this.byPath.set(projectPath, r);
    }
    return r;
  }

  async startRun(run: ProjectRun, device: string): Promise<void> {
    const before = { ended: run.ended, staleEnds: run.staleEnds, status: run.status, url: run.url, device: run.device };
    // A start replaces a run still going: its output's end comes later and belongs to it.
    if (!run.ended) run.staleEnds++;
    run.ended = false;
    run.device = device;
    run.url = null;
    run.status = 'starting';
    run.stopAsked = false;
    const reply = await run.start.run(() => invoke('flutter_run_start', { projectPath: run.projectPath, device }));
    if (reply) {
      // A tool that ended as soon as it was served took its preview's server with it.
      run.url = run.ended ? null : reply.url;
      if (run.status === 'starting') run.status = 'running';
      return;
    }
    const why = run.start.error;
    if (run.stopAsked) run.start.clear();
    if (LEFT_AS_WAS.some((p) => why.startsWith(p))) {
      // Refused before anything changed: the run that was going goes on.
      Object.assign(run, before);
    } else if (NOT_STARTED.some((p) => why.startsWith(p))) {
      run.ended = true;
      run.status = 'stopped';
    } else if (run.status === 'starting') {
      // It started and gave up waiting, or ended before it was served: its log says how.
      run.status = run.ended ? 'stopped' : 'running';
    }
  }

  async stopRun(run: ProjectRun): Promise<void> {
    if (run.status === 'starting') run.stopAsked = true;
    await run.stop.run(() => invoke('flutter_run_stop', { projectPath: run.projectPath }));
  }

  /** Lines of a project no panel has asked for yet still go into its log. */
  onLog(e: FlutterRunLog): void {
    const run = this.of(e.project_path);
    if (e.phase === 'stopped') {
      run.log.push('', true);
      if (run.staleEnds > 0) run.staleEnds--;
      else {
        run.ended = true;
        run.status = 'stopped';
        run.url = null;
      }
      // The end of the output shows at once, whatever the pace.
      run.pace.flush();
      return;
    }
    if (e.phase === 'skipped') run.log.skip(e.skipped ?? 0, e.line);
    else {
      run.log.push(e.line);
      if (run.url === null && run.status === 'running' && run.device === 'web') servedLate(run, e.line);
    }
    run.pace.lines(1);
  }
}

// The tool's announcement of the preview's address, on this machine only (the frame may show nothing else).
const SERVED = /is being served at (http:\/\/127\.0\.0\.1:\d{1,5})\/?$/i;

// A web start that gave up waiting leaves the tool building: once it serves the app after all, the
// preview shows, and the start's time-out is no longer what the run is about.
function servedLate(run: ProjectRun, line: string): void {
  const m = SERVED.exec(line.trim());
  if (!m) return;
  run.url = m[1];
  run.start.clear();
}

export const runs = new Runs();

