<?php
declare(strict_types=1);

namespace Kurivo;

/** What one webmail answer shows. */
final class Answer
{
    /** @var list<string> */
    public array $names = [];
    /** The key under which the server keeps this list of names (Lessons::cachedNames); '' when not kept. */
    public string $namesKey = '';
    /** @var list<array{sender: string, date: string, subject: string, body: string}> */
    public array $mails = [];
    /** Acknowledgement that the phone's next request returns; empty when no mail is listed. */
    public string $ack = '';
    /** @var list<string> shown after the mails */
    public array $messages = [];
    public bool $sent = false;
    /** The teacher's text while the phone is held (a full-screen message, keys ignored); null: not held. */
    public ?string $hold = null;

    public function text(): string
    {
        return MailText::answer($this->names, $this->mails);
    }
}
