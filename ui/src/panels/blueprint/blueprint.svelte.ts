// The one blueprint generation that may run: its events carry no id, so a second one would mix
// with the first. It outlives the panel, so leaving and coming back shows it still going.
import { errorText, invoke, listen } from '../../lib/native';
import { IDLE, generateRequest, reduce, started, type GenerationState, type Mode } from './generation';

class Generation {
  state = $state<GenerationState>(IDLE);
  /** The project the running or last generation writes to. */
  projectPath = $state('');
  private unlisten: (() => void) | null = null;

  get running(): boolean {
    return this.state.phase === 'running';
  }

  async start(projectPath: string, mode: Mode, summary: string, answers: Record<string, string>): Promise<void> {
    if (this.running) return;
    this.projectPath = projectPath;
    this.state = started();
    this.unlisten?.();
    this.unlisten = listen('blueprint-event', (e) => {
      this.state = reduce(this.state, e);
      if (this.state.phase !== 'running') this.stop();
    });
    try {
      await invoke('blueprint_generate', { request: generateRequest(projectPath, mode, summary, answers) });
    } catch (e) {
      this.stop();
      this.state = { ...this.state, phase: 'error', error: errorText(e) };
    }
  }

  private stop() {
    this.unlisten?.();
    this.unlisten = null;
  }
}

export const generation = new Generation();
