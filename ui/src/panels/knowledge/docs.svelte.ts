// Documentation index runs, kept outside the panel: a run goes on when the panel closes, and the
// panel opened again shows its progress and, when it ends, its counts.
import { Action } from '../../lib/action.svelte';
import { invoke, listen, type DocsIndexProgress, type DocsStatus } from '../../lib/native';

class DocsRuns {
  /** One run at a time: progress events do not say whose project they are for. */
  readonly indexing = new Action();
  /** The project whose run is going, or ''. */
  running = $state('');
  /** The newest progress event and the project it was for. */
  progress = $state.raw<{ project: string; event: DocsIndexProgress } | null>(null);
  /** The counts the newest finished run answered; seq counts the finished runs. */
  finished = $state.raw<{ seq: number; project: string; status: DocsStatus } | null>(null);

  constructor() {
    listen('docs_index_progress', (e) => {
      if (this.running) this.progress = { project: this.running, event: e };
    });
  }

  async index(projectPath: string): Promise<void> {
    await this.indexing.run(async () => {
      this.running = projectPath;
      this.progress = null;
      try {
        const status = await invoke('docs_index', { projectPath });
        this.finished = { seq: (this.finished?.seq ?? 0) + 1, project: projectPath, status };
      } finally {
        this.running = '';
      }
    });
  }

  /** The newest progress of this project's runs. */
  progressOf(projectPath: string | undefined): DocsIndexProgress | null {
    return projectPath && this.progress?.project === projectPath ? this.progress.event : null;
  }
}

export const docsRuns = new DocsRuns();
