<?php
// The teacher's page asks here, for the room of ?room=: GET for the class's state (JSON), POST for an action.
declare(strict_types=1);
require dirname(__DIR__, 2) . '/lib/bootstrap.php';

use Kurivo\Teacher\Actions;
use Kurivo\Teacher\Auth;
use Kurivo\Teacher\Classroom;
use Kurivo\Teacher\Http;
use Kurivo\Teacher\Refused;
use Kurivo\Teacher\RoomNotes;

try {
    $http = new Http(Http::JSON);
    if ($http->session === null) {
        Http::json(403, ['ok' => false, 'error' => 'ログインしてください。', 'login' => true]);
    }
    if (($_SERVER['REQUEST_METHOD'] ?? 'GET') !== 'POST') {
        $lesson = ctype_digit((string) ($_GET['lesson'] ?? '')) ? (int) $_GET['lesson'] : null;
        $state = (new Classroom($http->db, $http->settings, $http->scenarios(), $http->room))->state($http->now, $lesson);
        Http::json(200, ['ok' => true] + $state);
    }
    if (!Auth::csrfMatches($http->session, Http::givenCsrf())) {
        Http::json(403, ['ok' => false, 'error' => '操作を受けつけませんでした。ページを読みこみ直してください。']);
    }
    $field = static fn (string $k): string => is_string($_POST[$k] ?? null) ? $_POST[$k] : '';
    $to = $_POST['to'] ?? [];
    $to = is_array($to) ? array_values(array_filter($to, 'is_string')) : [];
    $act = new Actions($http->db, $http->settings, $http->scenarios(), $http->now, $http->room);
    // The links in a mail are the phones' address of the server, never the teacher's browser's.
    $base = RoomNotes::linkBase($http->db, $http->settings, $http->room, Http::base());
    $message = match ($field('action')) {
        'send' => $act->send($field('sender'), $to, $field('subject'), $field('body')),
        'scenario' => $act->sendScenario($field('scenario'), $field('sender'), $to, $base),
        'withdraw' => $act->withdraw((int) $field('mail')),
        'new_lesson' => $act->newLesson(),
        'release' => $act->releaseName($field('name')),
        'spam' => $act->startSpam($field('name'), $base),
        'pause' => $act->pause($field('on') === '1'),
        'hold' => $act->hold($field('text'), in_array('*', $to, true) ? [] : $to),
        'release_hold' => $act->releaseHold(),
        'delete_lesson' => $act->deleteLesson((int) $field('lesson')),
        'give_name' => $act->giveName($field('name'), $field('address')),
        'bar' => $act->bar($field('address'), $field('on') !== '0'),
        'furigana' => $act->furigana($field('on') === '1'),
        default => throw new Refused('その操作はありません。'),
    };
    Http::json(200, ['ok' => true, 'message' => $message]);
} catch (Refused $e) {
    Http::json(400, ['ok' => false, 'error' => $e->getMessage()]);
} catch (\Throwable $e) {
    // What failed and what to do, in Japanese; the exception's own text only in the log.
    Http::failed(Http::JSON, $e);
}
