<?php
declare(strict_types=1);

namespace Kurivo\Pages;

use Kurivo\Layout;
use Kurivo\Room;
use Kurivo\Teacher\Recorder;

/**
 * The まとめ page that ends a lesson: "…のまとめ" as its title and heading,
 * the step the teacher's page counts, where to ask for help and the way back
 * to the lesson menu. The lesson's page gives what stands between start()
 * and end(); it lives in server/public/lessons/<lesson>/.
 */
final class Summary
{
    /**
     * Begins the page; returns the request's room.
     *
     * @param string $topic the lesson's name, as in "チェーンメールのまとめ"
     * @param ?string $lesson the lesson whose "<lesson>.matome" step is recorded; null: none
     */
    public static function start(string $topic, ?string $lesson): Room
    {
        // The room first: a malformed one gets 400 before anything is recorded.
        $room = Layout::room();
        if ($lesson !== null) {
            Recorder::step($lesson . '.matome', [], $room);
        }
        $title = $topic . 'のまとめ';
        Layout::start($title, '../../');
        echo '<h1>', Layout::h($title), "</h1>\n";
        return $room;
    }

    /** @param ?string $help who to call, after "相談できるところ："; null: no such line */
    public static function end(?string $help = null): void
    {
        if ($help !== null) {
            echo '<p class="small">相談できるところ：', Layout::h($help), "</p>\n";
        }
        echo '<p class="small"><a href="', Layout::link('../../index.php'), '">授業メニューへ戻る</a></p>', "\n";
        Layout::end();
    }
}
