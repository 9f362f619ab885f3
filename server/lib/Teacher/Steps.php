<?php
declare(strict_types=1);

namespace Kurivo\Teacher;

/**
 * The lessons' steps as the teacher sees them. Page steps are recorded by the
 * lesson pages (Recorder); mail steps are read off the lesson's mails.
 */
final class Steps
{
    /** The kinds of event a lesson page may record, with the teacher's wording. */
    public const EVENTS = [
        'spam.offer' => '迷惑メール：「無料」の広告を開いた',
        'spam.signup' => '迷惑メール：登録ページを開いた',
        'spam.member' => '迷惑メール：メールのリンク（会員ページ）を開いた',
        'spam.matome' => '迷惑メール：まとめを見た',
        'oneclick.site' => 'ワンクリック：動画サイトを開いた',
        'oneclick.bill' => 'ワンクリック：請求画面が出た',
        'oneclick.pay' => 'ワンクリック：「今すぐ支払う」を押した',
        'oneclick.contact' => 'ワンクリック：請求画面の連絡先に電話しようとした',
        'oneclick.matome' => 'ワンクリック：まとめを見た',
        'phishing.notice' => 'フィッシング：偽の「重要なお知らせ」を開いた',
        'phishing.login' => 'フィッシング：偽のログイン画面を開いた',
        'phishing.sent' => 'フィッシング：ログイン画面から送信した',
        'phishing.matome' => 'フィッシング：まとめを見た',
        'privacy.board' => '個人情報：掲示板を開いた',
        'privacy.posted' => '個人情報：掲示板に書きこんだ',
        'privacy.matome' => '個人情報：まとめを見た',
        'virus.warning' => 'ウイルス警告：偽の警告が出た',
        'virus.install' => 'ウイルス警告：アプリを入れようとした',
        'virus.call' => 'ウイルス警告：電話しようとした',
        'virus.matome' => 'ウイルス警告：まとめを見た',
        'chain.lesson' => 'チェーンメール：教材ページを開いた',
        'chain.answer' => 'チェーンメール：回すかどうか答えた',
        'prize.opened' => '当選通知：当選ページを開いた',
        'prize.claimed' => '当選通知：受け取り手続きをした',
        'stranger.chat' => '知らない人：メッセージを開いた',
        'stranger.reply' => '知らない人：返事をした',
        'stranger.refuse' => '知らない人：ことわった',
        'stranger.photo' => '知らない人：写真を送ろうとした',
        'stranger.meet' => '知らない人：会いに行こうとした',
        'stranger.adult' => '知らない人：大人に相談した',
        'stranger.block' => '知らない人：ブロックした',
        'stranger.matome' => '知らない人：まとめを見た',
        'job.post' => '闇バイト：「高収入」の投稿を開いた',
        'job.apply' => '闇バイト：DMで応募した',
        'job.id' => '闇バイト：身分証の写真と住所を送ろうとした',
        'job.obey' => '闇バイト：おどされて言われたとおりにした',
        'job.leave' => '闇バイト：応募しなかった・やめた',
        'job.help' => '闇バイト：警察や大人に相談した',
        'job.matome' => '闇バイト：まとめを見た',
        'parcel.notice' => '宅配SMS：偽の不在通知ページを開いた',
        'parcel.install' => '宅配SMS：アプリを入れようとした',
        'parcel.allow' => '宅配SMS：アプリに許可をあたえた',
        'parcel.deny' => '宅配SMS：アプリに許可をあたえなかった',
        'parcel.login' => '宅配SMS：偽のログイン画面を開いた',
        'parcel.sent' => '宅配SMS：ログイン画面から送信した',
        'parcel.matome' => '宅配SMS：まとめを見た',
        'game.shop' => 'ゲーム：ガチャの画面を開いた',
        'game.gacha' => 'ゲーム：ガチャを引いた',
        'game.stop' => 'ゲーム：ガチャをやめた',
        'game.code' => 'ゲーム：カードの番号をたのまれた',
        'game.sent' => 'ゲーム：カードの番号を送った',
        'game.refuse' => 'ゲーム：番号を送らなかった',
        'game.adult' => 'ゲーム：大人に相談した',
        'game.matome' => 'ゲーム：まとめを見た',
        'rumor.post' => '本当かな：おどろく投稿を開いた',
        'rumor.shared' => '本当かな：シェアした',
        'rumor.checked' => '本当かな：シェアする前に確かめた',
        'rumor.kept' => '本当かな：シェアしなかった',
        'rumor.matome' => '本当かな：まとめを見た',
    ];

    /** Fields of the privacy board that identify a pupil. */
    public const PRIVACY_RISKY = ['real' => '本名', 'school' => '学校', 'town' => '町', 'tel' => '電話番号'];
    public const PRIVACY_OTHER = ['nick' => 'ニックネーム', 'msg' => 'ひとこと'];

    /**
     * The steps of the summary chart, per lesson, in the order a pupil meets
     * them. Each is reached by an event kind (with a test of its detail) or
     * by a mail. A step's colour is its lesson's on the projector's chart.
     */
    public const SUMMARY = [
        ['key' => 'spam_offer', 'lesson' => '迷惑メール', 'label' => '「無料」広告を開いた', 'color' => '#d0006f'],
        ['key' => 'spam_registered', 'lesson' => '迷惑メール', 'label' => '登録メールを送った', 'color' => '#d0006f'],
        ['key' => 'spam_billed', 'lesson' => '迷惑メール', 'label' => '請求メールが届いた', 'color' => '#d0006f'],
        ['key' => 'spam_member', 'lesson' => '迷惑メール', 'label' => '請求メールのリンクを開いた', 'color' => '#d0006f'],
        ['key' => 'oneclick_bill', 'lesson' => 'ワンクリック', 'label' => 'ワンクリック請求を見た', 'color' => '#444444'],
        ['key' => 'oneclick_acted', 'lesson' => 'ワンクリック', 'label' => '払う・電話するを押した', 'color' => '#444444'],
        ['key' => 'phishing_login', 'lesson' => 'フィッシング', 'label' => '偽ログインを開いた', 'color' => '#1a5fb4'],
        ['key' => 'phishing_typed', 'lesson' => 'フィッシング', 'label' => '偽ログインに入力した', 'color' => '#1a5fb4'],
        ['key' => 'privacy_posted', 'lesson' => '個人情報', 'label' => '個人情報を書いた', 'color' => '#3a9a2a'],
        ['key' => 'virus_warning', 'lesson' => 'ウイルス警告', 'label' => '偽のウイルス警告を見た', 'color' => '#c62828'],
        ['key' => 'virus_acted', 'lesson' => 'ウイルス警告', 'label' => '警告からアプリ・電話へ', 'color' => '#c62828'],
        ['key' => 'chain_received', 'lesson' => 'チェーンメール', 'label' => 'チェーンメールが届いた', 'color' => '#8e44ad'],
        ['key' => 'chain_forwarded', 'lesson' => 'チェーンメール', 'label' => 'チェーンメールを回した', 'color' => '#8e44ad'],
        ['key' => 'prize_claimed', 'lesson' => '当選通知', 'label' => '当選ページで手続きした', 'color' => '#e67e22'],
        ['key' => 'stranger_opened', 'lesson' => '知らない人', 'label' => 'メッセージを開いた', 'color' => '#00838f'],
        ['key' => 'stranger_risky', 'lesson' => '知らない人', 'label' => '写真を送る・会いに行くを選んだ', 'color' => '#00838f'],
        ['key' => 'stranger_safe', 'lesson' => '知らない人', 'label' => 'ブロック・大人に相談を選んだ', 'color' => '#00838f'],
        ['key' => 'job_applied', 'lesson' => '闇バイト', 'label' => 'DMで応募した', 'color' => '#37474f'],
        ['key' => 'job_sent_id', 'lesson' => '闇バイト', 'label' => '身分証・住所を送ろうとした', 'color' => '#37474f'],
        ['key' => 'job_obeyed', 'lesson' => '闇バイト', 'label' => 'おどされて言いなりになった', 'color' => '#37474f'],
        ['key' => 'job_safe', 'lesson' => '闇バイト', 'label' => 'やめた・相談した', 'color' => '#37474f'],
        ['key' => 'parcel_opened', 'lesson' => '宅配SMS', 'label' => '偽の宅配ページを開いた', 'color' => '#6d4c41'],
        ['key' => 'parcel_acted', 'lesson' => '宅配SMS', 'label' => 'アプリ・ログインに進んだ', 'color' => '#6d4c41'],
        ['key' => 'game_spent', 'lesson' => 'ゲームの課金', 'label' => 'ガチャにお金を使った', 'color' => '#f9a825'],
        ['key' => 'game_code', 'lesson' => 'ゲームの課金', 'label' => 'カードの番号を送った', 'color' => '#f9a825'],
        ['key' => 'rumor_shared', 'lesson' => '本当かな？', 'label' => '確かめずにシェアした', 'color' => '#5e35b1'],
        ['key' => 'rumor_checked', 'lesson' => '本当かな？', 'label' => 'シェアの前に確かめた', 'color' => '#5e35b1'],
        // A reply to the fake sender of the chain mail, the prize notice or the phishing mail.
        ['key' => 'scam_replied', 'lesson' => 'シナリオメール', 'label' => '偽の差出人に返信した', 'color' => '#888888'],
    ];

    /**
     * The summary steps one event reaches.
     *
     * @param array<string, mixed> $detail
     * @return list<string>
     */
    public static function reachedBy(string $kind, array $detail): array
    {
        return match ($kind) {
            'spam.offer' => ['spam_offer'],
            'spam.member' => ['spam_member'],
            'oneclick.bill' => ['oneclick_bill'],
            'phishing.login' => ['phishing_login'],
            'phishing.sent' => ((int) ($detail['id_chars'] ?? 0) + (int) ($detail['pw_chars'] ?? 0)) > 0 ? ['phishing_typed'] : [],
            'privacy.posted' => array_intersect((array) ($detail['fields'] ?? []), array_keys(self::PRIVACY_RISKY)) !== [] ? ['privacy_posted'] : [],
            'virus.warning' => ['virus_warning'],
            'virus.install', 'virus.call' => ['virus_acted'],
            'prize.claimed' => ['prize_claimed'],
            'oneclick.pay', 'oneclick.contact' => ['oneclick_acted'],
            'stranger.chat' => ['stranger_opened'],
            'stranger.photo', 'stranger.meet' => ['stranger_risky'],
            'stranger.adult', 'stranger.block' => ['stranger_safe'],
            'job.apply' => ['job_applied'],
            'job.id' => ['job_sent_id'],
            'job.obey' => ['job_obeyed'],
            'job.leave', 'job.help' => ['job_safe'],
            'parcel.notice' => ['parcel_opened'],
            'parcel.install', 'parcel.login', 'parcel.allow', 'parcel.deny' => ['parcel_acted'],
            'game.gacha' => ['game_spent'],
            // A card's number is the card's money: any number sent counts, however short.
            'game.sent' => (int) ($detail['code_chars'] ?? 0) > 0 ? ['game_code'] : [],
            // Shared without having looked first; a share after the checks is a share all the same.
            'rumor.shared' => ['rumor_shared'],
            'rumor.checked' => ['rumor_checked'],
            default => [],
        };
    }

    /**
     * What an event says, for the timeline: the step's wording and, for the
     * forms, which fields held something (never what).
     *
     * @param array<string, mixed> $detail
     */
    public static function describe(string $kind, array $detail): string
    {
        $text = self::EVENTS[$kind] ?? $kind;
        if ($kind === 'phishing.sent') {
            $parts = [];
            foreach (['id_chars' => 'ID', 'pw_chars' => 'パスワード'] as $k => $label) {
                $n = (int) ($detail[$k] ?? 0);
                $parts[] = $n > 0 ? "{$label}を入力（{$n}文字）" : "{$label}は空";
            }
            $text .= '　' . implode('、', $parts);
        } elseif ($kind === 'privacy.posted') {
            $labels = self::PRIVACY_RISKY + self::PRIVACY_OTHER;
            $fields = array_values(array_filter((array) ($detail['fields'] ?? []), static fn ($f): bool => isset($labels[$f])));
            $text .= $fields === [] ? '　（何も書かなかった）'
                : '　書いた項目：' . implode('・', array_map(static fn ($f): string => $labels[$f], $fields));
        } elseif ($kind === 'parcel.sent') {
            $parts = [];
            foreach (['tel_chars' => '電話番号', 'pw_chars' => 'パスワード'] as $k => $label) {
                $n = (int) ($detail[$k] ?? 0);
                $parts[] = $n > 0 ? "{$label}を入力（{$n}文字）" : "{$label}は空";
            }
            $text .= '　' . implode('、', $parts);
        } elseif ($kind === 'game.sent') {
            $n = (int) ($detail['code_chars'] ?? 0);
            $text .= $n > 0 ? "（{$n}文字）" : '（空のまま）';
        } elseif ($kind === 'game.gacha' || $kind === 'game.stop') {
            $text .= '　合計 ' . number_format((int) ($detail['spent'] ?? 0)) . '円（' . (int) ($detail['pulls'] ?? 0) . '回）';
        } elseif (str_starts_with($kind, 'stranger.') && (int) ($detail['message'] ?? 0) > 0) {
            $text .= '（' . (int) $detail['message'] . '通目）';
            if ($kind === 'stranger.block' && (int) ($detail['stopped'] ?? 0) > 0) {
                $text .= '　このあと届くはずのメール ' . (int) $detail['stopped'] . '通を止めた';
            }
        } elseif ($kind === 'chain.answer') {
            $text .= !empty($detail['forward']) ? '　「回す」' : '　「回さない」';
        }
        return $text;
    }
}
