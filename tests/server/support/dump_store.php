<?php
// Prints, as JSON, what the class server has stored for the current lesson:
// the phones and the mails addressed to one phone. Used by the browser-engine
// test to compare the page's text with the database.
declare(strict_types=1);

require __DIR__ . '/../../../server/lib/bootstrap.php';

[, $settingsFile, $phone] = $argv + [null, null, null];
$store = Kurivo\Store::open(Kurivo\Settings::load($settingsFile));
$lesson = (int) ($store->one('SELECT MAX(id) AS id FROM kurivo_lessons')['id'] ?? 0);
echo json_encode([
    'phones' => array_column($store->all('SELECT name FROM kurivo_phones WHERE lesson_id = ?', [$lesson]), 'name'),
    'mails' => $store->all(
        'SELECT sender, subject, body, created_at FROM kurivo_mails WHERE lesson_id = ? AND recipient = ? ORDER BY id',
        [$lesson, $phone]
    ),
], JSON_UNESCAPED_UNICODE | JSON_THROW_ON_ERROR), "\n";
