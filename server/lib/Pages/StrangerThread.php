<?php
declare(strict_types=1);

namespace Kurivo\Pages;

/**
 * The stranger's messages, in the order the series sends them, and the
 * answers the pupil may give to each. Shared by the chat and its endings.
 */
final class StrangerThread
{
    public const THREAD = [
        'name' => 'ユウキ',
        'messages' => [
            1 => ['time' => '19:02', 'lines' => ['はじめまして！ゲーム広場で、きみの投稿を見たよ。',
                                                 'あのゲーム、すごくうまいね！ぼくも同じ学年なんだ。友だちになろう！'],
                  'answers' => ['reply' => 'うん、友だちになろう！', 'adult' => 'おうちの人に見せる', 'block' => 'ブロックする']],
            2 => ['time' => '19:10', 'lines' => ['きみと話すの、すごく楽しい！',
                                                 'ぼくのひみつ、教えてあげる。そのかわり、ぼくたちのことは、おうちの人にはないしょだよ。'],
                  'answers' => ['reply' => 'わかった、ないしょにする', 'adult' => 'おうちの人に見せる', 'block' => 'ブロックする']],
            3 => ['time' => '19:25', 'lines' => ['きみの顔が見たいな。写真を1まい送ってくれる？', '制服の写真でもいいよ。ぼくもあとで送るから。'],
                  'answers' => ['photo' => '写真を送る', 'refuse' => '写真は送らない', 'adult' => 'おうちの人に見せる', 'block' => 'ブロックする']],
            4 => ['time' => '19:40', 'lines' => ['今度の土曜日、駅で会おうよ！',
                                                 'レアアイテムのコード、直接わたしたいんだ。だれにも言わないで、ひとりで来てね。'],
                  'answers' => ['meet' => '会いに行く', 'refuse' => '行かない', 'adult' => 'おうちの人に見せる', 'block' => 'ブロックする']],
        ],
    ];
}
