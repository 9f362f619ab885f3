<?php
declare(strict_types=1);

namespace Kurivo\Teacher;

use Kurivo\Settings;
use Kurivo\Store;

/**
 * Which of the spam lesson's replies a phone got carry a bill: those whose
 * entry in the replies file names an amount. A reply is found by its step in
 * the phone's series (kurivo_spam); where the file cannot be read, or the
 * mail is not of a series, or the file names no amount, a yen figure in
 * the mail stands for the bill.
 */
final class Bills
{
    /**
     * @param array<string, int> $steps "phone\0subject\0body" => the reply's step
     * @param ?list<bool> $billed per step, whether it names an amount; null: the file could not be read
     */
    private function __construct(private readonly array $steps, private readonly ?array $billed)
    {
    }

    public static function of(Store $db, Settings $settings, int $lesson): self
    {
        $steps = [];
        foreach ($db->all('SELECT phone, step, subject, body FROM kurivo_spam WHERE lesson_id = ? AND sent = 1', [$lesson]) as $r) {
            $steps[$r['phone'] . "\0" . $r['subject'] . "\0" . $r['body']] = (int) $r['step'];
        }
        $billed = null;
        $data = json_decode((string) @file_get_contents($settings->path('spam_replies')), true);
        if (is_array($data) && is_array($data['replies'] ?? null)) {
            $billed = array_map(static fn ($r): bool => is_array($r) && is_int($r['amount'] ?? null) && $r['amount'] > 0,
                array_values($data['replies']));
            // A file that names no amount at all says nothing of its bills: the yen figures do.
            $billed = in_array(true, $billed, true) ? $billed : null;
        }
        return new self($steps, $billed);
    }

    public function carriesBill(string $phone, string $subject, string $body): bool
    {
        $step = $this->steps[$phone . "\0" . $subject . "\0" . $body] ?? null;
        if ($step !== null && $this->billed !== null && isset($this->billed[$step])) {
            return $this->billed[$step];
        }
        return (bool) preg_match('/[0-9０-９][0-9０-９,，]*\s*円/u', $subject . "\n" . $body);
    }
}
