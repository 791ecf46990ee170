// The signed-in user, for this session only: the ID token stays in memory (never shown, never
// stored) and goes when the user signs out or the app closes.
import { Action } from '../../lib/action.svelte';
import { errorText, invoke, type UserProfile } from '../../lib/native';
import { profileFromClaims, tokenClaims } from './claims';

export const UNREADABLE = 'The sign-in answer could not be read';

class AccountStore {
  profile = $state<UserProfile | null>(null);
  waiting = $state(false);
  signInError = $state('');
  saveError = $state('');
  readonly saving = new Action();
  private token: string | null = null;
  private attempt = 0;

  /** Signs in through the browser; an answer after the user gave up waiting is dropped. */
  async signIn(): Promise<void> {
    const mine = ++this.attempt;
    this.waiting = true;
    this.signInError = '';
    let token: string;
    try {
      token = await invoke('google_sign_in');
    } catch (e) {
      if (mine === this.attempt) {
        this.waiting = false;
        this.signInError = errorText(e);
      }
      return;
    }
    if (mine !== this.attempt) return;
    this.waiting = false;
    const claims = tokenClaims(token);
    const profile = claims ? profileFromClaims(claims) : null;
    if (!profile) {
      this.signInError = UNREADABLE;
      return;
    }
    this.token = token;
    this.profile = profile;
    await this.save();
  }

  /** Gives up waiting for the browser; the sign-in's late answer is then ignored. */
  dismiss(): void {
    this.attempt++;
    this.waiting = false;
  }

  /**
   * Stores the profile; a failure is shown while the sign-in stands. The last failure stays until
   * the next answer, so a retry keeps its control (and the focus on it) while it runs.
   */
  async save(): Promise<void> {
    const profile = this.profile;
    if (!profile || this.saving.busy) return;
    await this.saving.run(() => invoke('save_user', { profile: { ...profile } }));
    // Signed out, or signed in again, meanwhile: this answer is no one's any more.
    if (this.profile !== profile) return;
    // The card says it in its own words: the retry button does not repeat it.
    this.saveError = this.saving.error;
    this.saving.clear();
  }

  signOut(): void {
    this.token = null;
    this.profile = null;
    this.saveError = '';
    // A save still hanging belongs to the profile that went: the next sign-in saves its own.
    this.saving.abandon();
    this.saving.clear();
  }

  get signedIn(): boolean {
    return this.token !== null && this.profile !== null;
  }
}

export const account = new AccountStore();
