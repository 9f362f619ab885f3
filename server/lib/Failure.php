<?php
declare(strict_types=1);

namespace Kurivo;

/**
 * What went wrong, in words for the teacher: what failed and what to do,
 * in Japanese, from an exception the pages caught. The exception itself
 * goes to the web server's error log only (its text may name paths and
 * settings, and it is English).
 */
final class Failure
{
    /** A failure of the database (or of its settings): the page answers 503, the rest 500. */
    public static function status(\Throwable $e): int
    {
        return $e instanceof \PDOException || self::settings($e) ? 503 : 500;
    }

    /** @return array{string, string} what failed, and what to do */
    public static function describe(\Throwable $e): array
    {
        if (self::settings($e)) {
            return ['サーバーの設定ファイルが読めません。',
                'サーバーのフォルダーの config/settings.ini があり、Webサーバーが読めるかを確かめてください。'];
        }
        if (!$e instanceof \PDOException) {
            return ['サーバーの中でエラーが起きました。', 'Webサーバーのエラーログに、くわしいことが書かれています。'];
        }
        $state = (string) $e->getCode();
        $driver = (int) ($e->errorInfo[1] ?? 0);
        $text = strtolower($e->getMessage());
        return match (true) {
            str_contains($text, 'readonly') || str_contains($text, 'read-only') || str_contains($text, 'read only')
                || $state === '25006' || in_array($driver, [1290, 1792, 1036], true) => [
                'データベースに書きこめません（読み取り専用になっています）。',
                'データベースのファイルと data フォルダーに Webサーバーが書きこめるか、データベースのサーバーが読み取り専用になっていないかを確かめてください。'],
            str_contains($text, 'disk is full') || $state === '53100' || in_array($driver, [1021, 1114], true) => [
                'データベースの保存場所がいっぱいです。', 'サーバーのディスクに空きを作ってください。'],
            str_contains($text, 'locked') || str_contains($text, 'busy') || in_array($state, ['55P03', '40P01', '40001'], true)
                || $driver === 1205 || $driver === 1213 => [
                'データベースが混みあっていて、答えられませんでした。', '少し待ってから、もう一度試してください。'],
            str_starts_with($state, '08') || str_contains($text, 'unable to open') || str_contains($text, 'connect')
                || str_contains($text, 'no such file') || $state === '28000' || $state === '3D000'
                || in_array($driver, [1044, 1045, 1049, 2002, 2003, 2005, 2006, 2013], true) => [
                'データベースにつながりません。',
                'データベースのサーバーが動いているか、設定ファイル（config/settings.ini）の dsn・db_user・db_password が正しいかを確かめてください。SQLite なら、data フォルダーがあり Webサーバーが書きこめるかを確かめてください。'],
            default => ['データベースでエラーが起きました。', 'Webサーバーのエラーログに、くわしいことが書かれています。'],
        };
    }

    /** One line for an API's answer: what failed, what to do. */
    public static function text(\Throwable $e): string
    {
        return implode('', self::describe($e));
    }

    private static function settings(\Throwable $e): bool
    {
        return $e instanceof \RuntimeException && str_starts_with($e->getMessage(), 'cannot read the settings file');
    }
}
